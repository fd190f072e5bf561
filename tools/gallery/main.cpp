// korvane-gallery [--lang CODE] [--save FILE.png]
// Shows the custom widgets in every state in one language (fa and ar lay out
// right to left). With --save it writes a PNG of the window and exits.
#include <cstdio>
#include <string>

#include <QApplication>
#include <QTimer>

#include "gallery.hpp"
#include "gui/custom/accessibility.hpp"
#include "gui/custom/theme.hpp"
#include "gui/i18n/tr.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  korvane::custom::InstallAccessibility();
  std::string lang = "en";
  QString save;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--lang" && i + 1 < args.size()) {
      lang = args[++i].toStdString();
    } else if (args[i] == "--save" && i + 1 < args.size()) {
      save = args[++i];
    } else {
      std::fprintf(stderr, "usage: korvane-gallery [--lang fa|en|de|ar|zh|ru] [--save FILE.png]\n");
      return 2;
    }
  }
  if (auto set = korvane::i18n::setCurrentLanguage(lang); !set) {
    std::fprintf(stderr, "%s\n", set.error().Message().c_str());
    return 2;
  }
  korvane::custom::ApplyTheme(&app, korvane::custom::NewDarkThemeWithScale(1));

  QWidget* gallery = korvane::gallery::BuildGallery();
  gallery->resize(780, gallery->sizeHint().height());
  gallery->show();
  // Tooltips need their owners' final geometry, which exists after the first
  // layout pass.
  QTimer::singleShot(200, gallery, [gallery] { korvane::gallery::ShowTooltips(gallery); });
  if (!save.isEmpty()) {
    QTimer::singleShot(600, gallery, [gallery, save] {
      const bool ok = gallery->grab().save(save, "PNG");
      if (!ok) std::fprintf(stderr, "cannot write %s\n", save.toLocal8Bit().constData());
      QApplication::exit(ok ? 0 : 1);
    });
  }
  const int status = app.exec();
  delete gallery;
  return status;
}
