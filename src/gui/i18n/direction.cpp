#include "gui/i18n/tr.hpp"

namespace korvane::i18n {

TextAlign textAlignForLanguage() { return isRightToLeft() ? TextAlign::Trailing : TextAlign::Leading; }

RowOrder trailingBoxOrder() {
  if (isRightToLeft()) return {RowMember::Spacer, RowMember::Widget};
  return {RowMember::Widget, RowMember::Spacer};
}

}  // namespace korvane::i18n
