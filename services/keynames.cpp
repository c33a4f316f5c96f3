/*
 * Looks keys up by name and by scancode in one fixed table, scanning from the top and taking the
 * first match either way. keynamed() tidies the word before it searches, while keyname() hands
 * back the table's own text, so a name it returns for a listed key leads back to the same
 * scancode.
 */
#include "services/keynames.h"

#include <allegro.h>

#include <cctype>
#include <utility>

namespace services {

namespace {

// Keys by their Allegro names (the KEY_ constants without KEY_). Our own
// table: the library's scancode_to_name() needs the keyboard installed, and
// --keys runs without it.
// clang-format off
#define NAMED(key) {#key, KEY_##key}
// Each entry is built from one token: NAMED(5_PAD) becomes {"5_PAD", KEY_5_PAD}, so the text and
// the constant cannot drift apart.
const std::pair<const char*, int> keynames[] = {
    NAMED(A), NAMED(B), NAMED(C), NAMED(D), NAMED(E), NAMED(F), NAMED(G), NAMED(H), NAMED(I),
    NAMED(J), NAMED(K), NAMED(L), NAMED(M), NAMED(N), NAMED(O), NAMED(P), NAMED(Q), NAMED(R),
    NAMED(S), NAMED(T), NAMED(U), NAMED(V), NAMED(W), NAMED(X), NAMED(Y), NAMED(Z),
    NAMED(0), NAMED(1), NAMED(2), NAMED(3), NAMED(4), NAMED(5), NAMED(6), NAMED(7), NAMED(8), NAMED(9),
    NAMED(0_PAD), NAMED(1_PAD), NAMED(2_PAD), NAMED(3_PAD), NAMED(4_PAD),
    NAMED(5_PAD), NAMED(6_PAD), NAMED(7_PAD), NAMED(8_PAD), NAMED(9_PAD),
    NAMED(F1), NAMED(F2), NAMED(F3), NAMED(F4), NAMED(F5), NAMED(F6),
    NAMED(F7), NAMED(F8), NAMED(F9), NAMED(F10), NAMED(F11), NAMED(F12),
    NAMED(ESC), NAMED(TILDE), NAMED(MINUS), NAMED(EQUALS), NAMED(BACKSPACE), NAMED(TAB),
    NAMED(OPENBRACE), NAMED(CLOSEBRACE), NAMED(ENTER), NAMED(COLON), NAMED(QUOTE), NAMED(BACKSLASH),
    NAMED(BACKSLASH2), NAMED(COMMA), NAMED(STOP), NAMED(SLASH), NAMED(SPACE), NAMED(INSERT),
    NAMED(DEL), NAMED(HOME), NAMED(END), NAMED(PGUP), NAMED(PGDN),
    NAMED(LEFT), NAMED(RIGHT), NAMED(UP), NAMED(DOWN),
    NAMED(SLASH_PAD), NAMED(ASTERISK), NAMED(MINUS_PAD), NAMED(PLUS_PAD), NAMED(DEL_PAD),
    NAMED(ENTER_PAD), NAMED(EQUALS_PAD), NAMED(PRTSCR), NAMED(PAUSE), NAMED(ABNT_C1), NAMED(YEN),
    NAMED(KANA), NAMED(CONVERT), NAMED(NOCONVERT), NAMED(AT), NAMED(CIRCUMFLEX), NAMED(COLON2),
    NAMED(KANJI), NAMED(BACKQUOTE), NAMED(SEMICOLON), NAMED(COMMAND),
    NAMED(LSHIFT), NAMED(RSHIFT), NAMED(LCONTROL), NAMED(RCONTROL), NAMED(ALT), NAMED(ALTGR),
    NAMED(LWIN), NAMED(RWIN), NAMED(MENU), NAMED(SCRLOCK), NAMED(NUMLOCK), NAMED(CAPSLOCK),
};
// clang-format on
#undef NAMED

}  // namespace

int keynamed(const std::string& word)
{
    std::string name;
    // Upper-casing comes before the prefix test, so "key_space" also loses its prefix and is found
    // as SPACE. The unsigned char cast matters because toupper() is undefined for negative values
    // other than EOF.
    for (char c : word) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.compare(0, 4, "KEY_") == 0) name = name.substr(4);
    for (const auto& [known, scancode] : keynames)
        if (name == known) return scancode;
    // Allegro's scancodes start at 1, which leaves 0 free to mean no key.
    return 0;
}

const char* keyname(int scancode)
{
    // The pointer returned is to a string literal: it stays valid throughout the program and must
    // not be freed.
    for (const auto& [name, known] : keynames)
        if (known == scancode) return name;
    return "?";
}

}  // namespace services
