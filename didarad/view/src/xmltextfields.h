#pragma once

class QWidget;

namespace didarad::view {

// Text that enters a line edit or a text edit under `root`, typed, pasted, dropped or given by an
// input method, loses the characters that XML cannot hold (a pasted vertical tab, a form feed, an
// escape): what the forms hold is stored as XML, which cannot hold them. Edits that come under
// `root` later are not covered.
void dropNonXmlCharacters(QWidget* root);

} // namespace didarad::view
