// The route finder's bookkeeping: the budget every search and bound of one
// answer spends (processor time, memory, the stop flag and the progress
// report), and the table of states they keep. Nothing here knows the game:
// a state is a row of small numbers (stages/routestates.h says what they mean).
#pragma once

#include "stages/routefinder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace evneb::routing {

// One number of a state.
using field = std::int16_t;

// Why a search ends before its answer: "time", "memory", "stopped", or
// "range" (a number went past what a field holds).
struct searchended {
    const char* why;
};

// The limits, the stop flag and the report of one answer, which every search
// and bound looks at as it goes. Time is the processor time of the thread
// that made the budget, which is the thread that searches.
class budget {
public:
    budget(const routelimits& limits, routecontrol* control);

    void step(const char* name);
    void atframe(int frame) { now.frame = frame; }
    void won(int frames);
    void kept(std::size_t states) { now.states += static_cast<long long>(states); }
    // Every frame played passes here; every 256th looks at the clock and the stop flag.
    void played()
    {
        if ((++now.plays & 255) == 0) check();
    }
    // Memory taken (or given back, when negative) by what the searches keep;
    // throws before more is taken than the limits allow.
    void holding(long long bytes);
    // What a search or a table gives back as it ends; giving back never throws.
    void giveback(long long bytes) noexcept { memory -= bytes; }
    long long held() const { return memory; }
    double seconds() const;  // processor seconds since the start
    void check();
    const routeprogress& progress() const { return now; }

private:
    routelimits limits;
    routecontrol* control;
    double started;
    routeprogress now;
    long long memory = 0;
};

// Memory a search or bound holds besides its tables, given back when it ends.
class holdings {
public:
    explicit holdings(budget& b) : b(b) {}
    ~holdings() { b.giveback(bytes); }
    holdings(const holdings&) = delete;
    holdings& operator=(const holdings&) = delete;
    void add(long long more)
    {
        b.holding(more);
        bytes += more;
    }
    // What a vector takes now, counted again after it grew.
    template <typename T>
    void track(const std::vector<T>& v, std::size_t& counted)
    {
        if (v.capacity() == counted) return;
        add(static_cast<long long>((v.capacity() - counted) * sizeof(T)));
        counted = v.capacity();
    }

private:
    budget& b;
    long long bytes = 0;
};

// A number as a field; throws searchended{"range"} when it does not fit.
field fit(int value);

std::size_t hashof(const field* s, std::size_t width);

// States of `width` fields in the order they were found, with a look-up by
// value. A stored state stays where it is while the table grows (the states
// are kept in blocks), so a pointer to one stays good. Each slot of the index
// keeps the upper half of its state's hash beside the state's number, so a
// look-up reads a stored state only when the halves agree.
class statetable {
public:
    statetable(std::size_t width, budget& b) : width(width), b(b) {}
    ~statetable() { b.giveback(bytes); }
    statetable(const statetable&) = delete;
    statetable& operator=(const statetable&) = delete;

    // The state's number, and whether it is new.
    std::pair<std::uint32_t, bool> insert(const field* s);
    // The state's number, or -1.
    long long find(const field* s) const;

    const field* operator[](std::size_t i) const { return blocks[i / blockstates].get() + (i % blockstates) * width; }
    std::size_t size() const { return count; }

    const std::size_t width;

private:
    static constexpr std::size_t blockstates = 1024;
    static std::uint64_t tagof(std::size_t h) { return static_cast<std::uint64_t>(h) >> 32 << 32; }
    static std::uint32_t indexin(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }

    std::size_t slotof(const field* s, std::size_t h) const;
    void grow();
    void take(long long more);

    budget& b;
    std::size_t count = 0;
    std::vector<std::unique_ptr<field[]>> blocks;  // blockstates states of `width` fields each
    std::vector<std::uint64_t> slots;              // the hash's upper half, and the number + 1 below it; 0 when empty
    long long bytes = 0;
};

}  // namespace evneb::routing
