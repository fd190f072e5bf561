// Qt's own texts (the standard dialog buttons, the line edit's menu) in the
// interface's language. UI thread only.
#pragma once

#include <QString>
#include <string_view>

#include "base/error.hpp"

class QCoreApplication;

namespace korvane::i18nqt {

// Installs Qt's translations for language ("qtbase_de.qm" and so on from
// Qt's translations directory) into app, replacing those of the language
// installed before; English needs none. When the language's file is missing
// or unreadable, Qt's English texts are shown and the error says which file
// was looked for.
base::Status InstallQtTranslations(QCoreApplication& app, std::string_view language);

// The same, reading the files from directory.
base::Status InstallQtTranslations(QCoreApplication& app, std::string_view language,
                                   const QString& directory);

}  // namespace korvane::i18nqt
