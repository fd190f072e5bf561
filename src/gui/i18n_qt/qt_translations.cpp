#include "gui/i18n_qt/qt_translations.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "base/format.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::i18nqt {

namespace {

// The application's one translator of Qt's texts, found by this name among
// its children so that it lives exactly as long as the application.
constexpr auto kTranslatorName = "korvane.qtTranslations";

void removeInstalled(QCoreApplication& app) {
  while (auto* old = app.findChild<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly)) {
    QCoreApplication::removeTranslator(old);
    delete old;
  }
}

// Qt names its Chinese file by the simplified script's region.
QString catalogOf(std::string_view language) {
  if (language == "zh") return QStringLiteral("qtbase_zh_CN");
  return QStringLiteral("qtbase_") +
         QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size()));
}

}  // namespace

base::Status InstallQtTranslations(QCoreApplication& app, std::string_view language) {
  return InstallQtTranslations(app, language, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

base::Status InstallQtTranslations(QCoreApplication& app, std::string_view language,
                                   const QString& directory) {
  if (!i18n::IsSupportedLanguage(language)) return base::Fail(base::Fmt("unsupported language %q", language));
  removeInstalled(app);
  if (language == "en") return {};
  auto* translator = new QTranslator(&app);
  translator->setObjectName(kTranslatorName);
  const QString catalog = catalogOf(language);
  if (!translator->load(catalog, directory)) {
    delete translator;
    return base::Fail(base::Fmt("load Qt translations %q: not found or unreadable",
                                QDir(directory).filePath(catalog + ".qm").toStdString()));
  }
  QCoreApplication::installTranslator(translator);
  return {};
}

}  // namespace korvane::i18nqt
