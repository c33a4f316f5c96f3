#include "stages/routetable.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace evneb::routing {

namespace {

// Of the memory the limits allow, what the program itself takes besides
// what the searches keep (its code, the stages it plays, the allocator's own).
constexpr long long programmegabytes = 16;

double processorseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

budget::budget(const routelimits& limits, routecontrol* control)
    : limits(limits), control(control), started(processorseconds())
{}

void budget::step(const char* name)
{
    now.step = name;
    now.frame = 0;
    check();
}

void budget::won(int frames)
{
    now.bestwin = frames;
    check();
}

void budget::holding(long long bytes)
{
    const long long megabytes = static_cast<long long>(limits.megabytes);
    const long long allowed = std::max(megabytes / 2, megabytes - programmegabytes) * 1024 * 1024;
    if (bytes > 0 && memory + bytes > allowed) throw searchended{"memory"};
    memory += bytes;
}

double budget::seconds() const { return processorseconds() - started; }

void budget::check()
{
    now.seconds = seconds();
    if (control) control->report(now);
    if (control && control->stopping()) throw searchended{"stopped"};
    if (now.seconds > limits.seconds) throw searchended{"time"};
}

// Positions and cycles stay far inside 16 bits (the reader keeps places
// within the screen and a little beyond it, and a hero fallen far below
// everything is not followed further); a state that did not would be cut.
field fit(int value)
{
    if (value < INT16_MIN || value > INT16_MAX) throw searchended{"range"};
    return static_cast<field>(value);
}

std::size_t hashof(const field* s, std::size_t width)
{
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the fields
    for (std::size_t i = 0; i < width; ++i) {
        h ^= static_cast<std::uint16_t>(s[i]);
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 31));
}

std::pair<std::uint32_t, bool> statetable::insert(const field* s)
{
    if (2 * (count + 1) > slots.size()) grow();
    const std::size_t h = hashof(s, width);
    const std::size_t at = slotof(s, h);
    if (slots[at]) return {indexin(slots[at]), false};
    if (count % blockstates == 0) {
        // The memory is asked for before it is taken.
        take(static_cast<long long>(blockstates * width * sizeof(field) + sizeof(blocks[0])));
        blocks.emplace_back(new field[blockstates * width]);
    }
    std::copy(s, s + width, blocks.back().get() + (count % blockstates) * width);
    slots[at] = tagof(h) | ++count;
    return {static_cast<std::uint32_t>(count - 1), true};
}

long long statetable::find(const field* s) const
{
    if (slots.empty()) return -1;
    const std::size_t at = slotof(s, hashof(s, width));
    return slots[at] ? static_cast<long long>(indexin(slots[at])) : -1;
}

std::size_t statetable::slotof(const field* s, std::size_t h) const
{
    const std::size_t mask = slots.size() - 1;
    const std::uint64_t tag = tagof(h);
    std::size_t at = h & mask;
    while (slots[at] &&
           ((slots[at] >> 32 << 32) != tag || std::memcmp((*this)[indexin(slots[at])], s, width * sizeof(field)) != 0))
        at = (at + 1) & mask;
    return at;
}

void statetable::grow()
{
    const std::size_t more = std::max<std::size_t>(1024, 2 * slots.size());
    // The old index and the new one are both held while the states move over.
    take(static_cast<long long>(more * sizeof(std::uint64_t)));
    const long long freed = static_cast<long long>(slots.capacity() * sizeof(std::uint64_t));
    {
        std::vector<std::uint64_t> next(more, 0);
        const std::size_t mask = more - 1;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t h = hashof((*this)[i], width);
            std::size_t at = h & mask;
            while (next[at]) at = (at + 1) & mask;
            next[at] = tagof(h) | (i + 1);
        }
        slots.swap(next);
    }
    take(-freed);
}

void statetable::take(long long more)
{
    b.holding(more);
    bytes += more;
}

}  // namespace evneb::routing
