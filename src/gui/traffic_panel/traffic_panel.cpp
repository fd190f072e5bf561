#include "gui/traffic_panel/traffic_panel.hpp"

#include <cmath>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "gui/custom/font_label.hpp"
#include "gui/custom/theme.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/i18n_qt/direction.hpp"
#include "gui/traffic/format.hpp"

namespace korvane::trafficpanel {

namespace {

const QColor kChartBackground(18, 20, 22, 50);
const QColor kGridColor(44, 48, 54, 200);
const QColor kUploadColor(44, 230, 111, 255);
const QColor kDownloadColor(248, 82, 82, 255);
const QColor kCaptionColor(230, 232, 236, 200);
constexpr QSize kTotalsMinSize(100, 40);
const QString kZero = QStringLiteral("0 B");

QPointF toQt(const traffic::ChartPoint& p) { return {p.x, p.y}; }

int padding() { return static_cast<int>(std::lround(custom::ThemeSize("padding"))); }

// Empties box without deleting the widgets it held.
void clearRow(QHBoxLayout* box) {
  while (QLayoutItem* item = box->takeAt(0)) delete item;
}

}  // namespace

TrafficChart::TrafficChart(QWidget* parent) : QWidget(parent) {
  setObjectName("trafficChart");
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  layoutPoints();
}

void TrafficChart::Push(double up, double down) {
  samples_.Push(up, down);
  layoutPoints();
  update();
}

void TrafficChart::Reset() {
  samples_.Reset();
  layoutPoints();
  update();
}

void TrafficChart::resizeEvent(QResizeEvent*) { layoutPoints(); }

void TrafficChart::layoutPoints() {
  geometry_.Layout(samples_, static_cast<float>(width()), static_cast<float>(height()));
  for (std::size_t i = 0; i < grid_.size(); ++i) {
    grid_[i] = QLineF(toQt(geometry_.grid[i].from), toQt(geometry_.grid[i].to));
  }
  // Neighbouring segments share their end points: one polyline per series.
  up_[0] = toQt(geometry_.up[0].from);
  down_[0] = toQt(geometry_.down[0].from);
  for (std::size_t i = 0; i < traffic::kChartSegments; ++i) {
    up_[i + 1] = toQt(geometry_.up[i].to);
    down_[i + 1] = toQt(geometry_.down[i].to);
  }
}

void TrafficChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kChartBackground);
  p.setPen(QPen(kGridColor, 1));
  p.drawLines(grid_.data(), static_cast<int>(grid_.size()));
  p.setRenderHint(QPainter::Antialiasing);
  // Each 2 px series as two overlapping 1 px strokes: thin lines take the
  // raster engine's fast path, where one 2 px stroke is a path fill that
  // costs about ten times as long per paint.
  auto series = [&p](const std::array<QPointF, traffic::kChartSamples>& points, const QColor& colour) {
    p.setPen(QPen(colour, 1));
    for (const QPointF offset : {QPointF(-0.35, -0.35), QPointF(0.35, 0.35)}) {
      p.translate(offset);
      p.drawPolyline(points.data(), static_cast<int>(points.size()));
      p.translate(-offset);
    }
  };
  series(down_, kDownloadColor);
  series(up_, kUploadColor);  // upload over download
}

TrafficPanel::TrafficPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("trafficPanel");
  auto caption = [this](const char* name) {
    auto* label = new custom::FontLabel({}, i18n::TextAlign::Leading, "", this);
    label->setObjectName(name);
    label->SetColor(kCaptionColor);
    label->SetTextSize(custom::ThemeSize("text"));
    return label;
  };
  auto value = [this](const char* name) {
    auto* label = new QLabel(kZero, this);
    label->setObjectName(name);
    return label;
  };
  upTitle_ = caption("uploadCaption");
  downTitle_ = caption("downloadCaption");
  upTotal_ = value("uploadTotal");
  downTotal_ = value("downloadTotal");

  auto cell = [this](const char* name, QHBoxLayout*& row) {
    auto* widget = new QWidget(this);
    widget->setObjectName(name);
    widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(padding());
    return widget;
  };
  upCell_ = cell("uploadCell", upRow_);
  downCell_ = cell("downloadCell", downRow_);

  // The totals row over a transparent pad that gives it its minimum size.
  auto* totals = new QWidget(this);
  totals->setMinimumSize(kTotalsMinSize);
  cells_ = new QGridLayout(totals);
  cells_->setContentsMargins(0, 0, 0, 0);
  cells_->setHorizontalSpacing(padding());
  cells_->setColumnStretch(0, 1);
  cells_->setColumnStretch(1, 1);

  auto* chartBox = new QWidget(this);
  chartBox->setObjectName("chartBox");
  chartBox->setFixedSize(kChartBoxSize);
  chart_ = new TrafficChart(chartBox);
  chart_->setGeometry(QRect(QPoint(0, 0), kChartBoxSize));

  // The block sits at the bottom of whatever room the panel gets.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding(), padding(), padding(), padding());
  column->setSpacing(padding());
  column->addStretch(1);
  column->addWidget(totals);
  column->addWidget(chartBox, 0, Qt::AlignHCenter);

  RetranslateUi();
}

void TrafficPanel::Update(const traffic::TrafficStats& stats) {
  downTotal_->setText(QString::fromStdString(traffic::formatBytes(stats.DownloadTotal)));
  upTotal_->setText(QString::fromStdString(traffic::formatBytes(stats.UploadTotal)));
  chart_->Push(static_cast<double>(stats.Up), static_cast<double>(stats.Down));
}

void TrafficPanel::Reset() {
  downTotal_->setText(kZero);
  upTotal_->setText(kZero);
  chart_->Reset();
}

void TrafficPanel::RetranslateUi() {
  upTitle_->SetText(QString::fromStdString(i18n::Tr("ui.upVolume")));
  downTitle_->SetText(QString::fromStdString(i18n::Tr("ui.downVolume")));
  const i18n::TextAlign align = i18n::textAlignForLanguage();
  for (custom::FontLabel* caption : {upTitle_, downTitle_}) caption->SetAlignment(align);
  for (QLabel* total : {upTotal_, downTotal_}) {
    total->setAlignment(i18nqt::toQtAlignment(align) | Qt::AlignVCenter);
  }
  placeCells();
}

// Left to right: [value, caption, spacer] in each cell and the upload cell
// first; right to left: [spacer, value, caption] and the download cell first.
void TrafficPanel::placeCells() {
  const bool rtl = i18n::isRightToLeft();
  auto fill = [rtl](QHBoxLayout* row, QLabel* total, custom::FontLabel* caption) {
    clearRow(row);
    if (rtl) row->addStretch(1);
    row->addWidget(total);
    row->addWidget(caption);
    if (!rtl) row->addStretch(1);
  };
  fill(upRow_, upTotal_, upTitle_);
  fill(downRow_, downTotal_, downTitle_);
  cells_->removeWidget(upCell_);
  cells_->removeWidget(downCell_);
  cells_->addWidget(rtl ? downCell_ : upCell_, 0, 0, Qt::AlignVCenter);
  cells_->addWidget(rtl ? upCell_ : downCell_, 0, 1, Qt::AlignVCenter);
  cells_->invalidate();
}

}  // namespace korvane::trafficpanel
