/*
 * Turns the held state of keys into single presses by comparing each look with the one before.
 * presses asks for its keys one at a time, keyset for all of them in one call, so its keys and
 * modifiers are judged together.
 */
#include "shell/keys.h"

#include "services/journal.h"

#include <utility>

namespace evneb {

presses::presses(const std::vector<int>& keys) : keys(keys), down(keys.size())
{
    for (std::size_t i = 0; i < keys.size(); ++i) down[i] = services::screenkey(keys[i]);
}

std::vector<int> presses::look()
{
    std::vector<int> pressed;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        bool now = services::screenkey(keys[i]);
        if (now && !down[i]) pressed.push_back(keys[i]);
        down[i] = now;
    }
    return pressed;
}

// down is filled from this->keys, because the parameter has already been moved from by then.
keyset::keyset(std::vector<int> keys, std::size_t modifiers)
    : keys(std::move(keys)), modifiers(modifiers), down(services::screenkeys(this->keys))
{}

std::vector<int> keyset::look(bool& modified)
{
    const std::vector<bool> now = services::screenkeys(keys);
    std::vector<int> pressed;
    for (std::size_t i = 0; i + modifiers < keys.size(); ++i)
        if (now[i] && !down[i]) pressed.push_back(keys[i]);
    modified = false;
    for (std::size_t i = keys.size() - modifiers; i < keys.size(); ++i) modified = modified || now[i];
    down = now;
    return pressed;
}

void waitforrelease(int scancode)
{
    while (services::screenkey(scancode)) {}
}

}  // namespace evneb
