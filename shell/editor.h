// The stage editor: a stage file shown as it plays, with a strip of panel
// over it, edited with the mouse and the keys, played from the editor (T),
// proven winnable with its par on a thread of its own (C), its winning route
// shown (W), and saved (Ctrl+S). README.md lists its keys.
#pragma once

#include <string>
#include <vector>

namespace evneb {

// The milliseconds the editor rests between two looks at the mouse and keys.
constexpr int editorpass = 15;
// The strip of the panel, over the stage at the bottom (or the top).
constexpr int panelheight = 100;

// The keys the editor reads, in the order it takes them: each kind's own
// (services/objectkinds.h: 1 to 9, and a letter of its own for any kind
// after the ninth), in the panel's order, then its commands' (0 chooses no
// kind), with Ctrl last. No key stands in it twice.
std::vector<int> editorkeys();

// Opens the editor on the stage file at `path` (a new stage when there is
// none) until the player leaves it. A file that cannot be read is not
// opened, and not written: the reason, with its line, is warned and shown,
// and false is returned.
bool editstage(const std::string& path);

}  // namespace evneb
