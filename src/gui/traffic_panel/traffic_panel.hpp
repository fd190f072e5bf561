// The side panel's traffic block: the upload and download totals of the
// running connection over the sixty-second chart of both rates.
//
// UI thread only: the connection flow's observer feeds it there.
#pragma once

#include <array>
#include <cstdint>

#include <QLineF>
#include <QPointF>
#include <QWidget>

#include "gui/traffic/chart.hpp"
#include "gui/traffic/fetch.hpp"

class QGridLayout;
class QHBoxLayout;
class QLabel;

namespace korvane::custom {
class FontLabel;
}

namespace korvane::trafficpanel {

// The chart's cell in the panel, and the panel's cell on the dashboard.
inline constexpr QSize kChartBoxSize{280, 100};
inline constexpr QSize kPanelBoxSize{300, 180};

// Upload (green) over download (red) rates of the last 60 s on one shared
// scale, over a 6 x 6 grid. Every point is laid out into fixed arrays when
// the samples or the size change, so a push allocates nothing and a paint
// only draws.
class TrafficChart : public QWidget {
 public:
  explicit TrafficChart(QWidget* parent = nullptr);

  // Appends one sample of each rate (bytes per second) and repaints.
  void Push(double up, double down);
  // All samples back to 0: a flat chart.
  void Reset();

  const traffic::ChartSamples& Samples() const { return samples_; }
  // The points as last laid out, in the widget's coordinates.
  const traffic::ChartGeometry& Geometry() const { return geometry_; }
  QSize minimumSizeHint() const override { return {100, 140}; }
  QSize sizeHint() const override { return kChartBoxSize; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutPoints();

  traffic::ChartSamples samples_;
  traffic::ChartGeometry geometry_;
  std::array<QLineF, 2 * traffic::kGridLinesPerAxis> grid_{};
  std::array<QPointF, traffic::kChartSamples> up_{};
  std::array<QPointF, traffic::kChartSamples> down_{};
};

class TrafficPanel : public QWidget {
 public:
  // Built in the current language with "0 B" totals and a flat chart.
  explicit TrafficPanel(QWidget* parent = nullptr);

  // One reading: the totals as formatBytes shows them, the rates into the
  // chart.
  void Update(const traffic::TrafficStats& stats);
  // "0 B" totals and a flat chart.
  void Reset();
  // Captions in the current language; the cells and each row's members
  // mirror for Persian and Arabic (upload first in reading order).
  void RetranslateUi();

  QLabel* UploadTotal() const { return upTotal_; }
  QLabel* DownloadTotal() const { return downTotal_; }
  custom::FontLabel* UploadCaption() const { return upTitle_; }
  custom::FontLabel* DownloadCaption() const { return downTitle_; }
  // The two cells of the totals row, each a caption and its value.
  QWidget* UploadCell() const { return upCell_; }
  QWidget* DownloadCell() const { return downCell_; }
  TrafficChart* Chart() const { return chart_; }

 private:
  void placeCells();

  QLabel* upTotal_ = nullptr;
  QLabel* downTotal_ = nullptr;
  custom::FontLabel* upTitle_ = nullptr;
  custom::FontLabel* downTitle_ = nullptr;
  QWidget* upCell_ = nullptr;
  QWidget* downCell_ = nullptr;
  QHBoxLayout* upRow_ = nullptr;
  QHBoxLayout* downRow_ = nullptr;
  QGridLayout* cells_ = nullptr;
  TrafficChart* chart_ = nullptr;
};

}  // namespace korvane::trafficpanel
