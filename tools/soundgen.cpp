// soundgen: makes every sound effect and music loop of EV & NEB in code and
// writes them as WAV files (44,100 Hz, mono, 16-bit PCM) that Allegro's
// load_sample reads. The sound device plays at 44,100 Hz: files at that rate
// are played as they are, where files at half of it are stretched by the
// library's mixer, which leaves mirror images of their upper half above
// 11 kHz.
//
//   soundgen [datafolder]
//
// The data folder defaults to "data". Everything is synthesised here:
// oscillators, envelopes, noise, simple filters, and a small step sequencer
// for the music. Only exact arithmetic on doubles is used (+ - * /, floor,
// ldexp, sqrt), with our own sine, exponential and noise instead of the maths
// library's, so every run and every build writes the same bytes.
//
// Conventions the game relies on:
// - An effect starts and ends at silence and lasts at most 3.5 s.
// - A music loop lasts 20 to 24 s and is mixed on a circle: whatever rings on
//   past its end sounds again at its start, so the loop joins without a click.
// - Every effect is as loud as the others, by its RMS over its whole length,
//   and the music loops are a few dB quieter, so effects are heard over them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr double pi = 3.14159265358979323846;
constexpr double ln2 = 0.69314718055994530942;
constexpr double ln10 = 2.30258509299404568402;

// The loudness of every effect and of every music loop, in dB of full scale
// (RMS over the whole file).
constexpr double effectlevel = -18;
constexpr double musiclevel = -22;

using buffer = std::vector<double>;

int samplesof(double seconds) { return static_cast<int>(std::floor(seconds * rate + 0.5)); }

// ---------------------------------------------------------------- maths

double fract(double x) { return x - std::floor(x); }

// sin(2π·cycles), from a Taylor series on a quarter of the wave.
double sine(double cycles)
{
    double x = fract(cycles);
    if (x >= 0.75)
        x -= 1.0;
    else if (x >= 0.25)
        x = 0.5 - x;
    double a = 2 * pi * x, a2 = a * a;
    return a * (1 - a2 / 6 * (1 - a2 / 20 * (1 - a2 / 42 * (1 - a2 / 72 * (1 - a2 / 110 * (1 - a2 / 156))))));
}

// e^x: a power of two times a Taylor series on what is left.
double expo(double x)
{
    if (x < -700) return 0;
    double n = std::floor(x / ln2 + 0.5);
    double r = x - n * ln2;
    double sum = 1, term = 1;
    for (int k = 1; k <= 13; ++k) {
        term *= r / k;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(n));
}

// Falls from 1 toward 0 with time constant tau.
double decay(double t, double tau) { return expo(-t / tau); }

// The frequency of a MIDI note number (69 is A 440 Hz); fractions bend it.
double hz(double midi) { return 440.0 * expo((midi - 69) * ln2 / 12); }

// White noise in [-1, 1) from a fixed seed (xorshift).
struct noise {
    std::uint32_t s;
    explicit noise(std::uint32_t seed) : s(seed * 2654435761u + 0x9e3779b9u) {}
    double next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s / 2147483648.0 - 1.0;
    }
};

// ---------------------------------------------------------------- oscillators

// Smooths the jump of a saw or square wave over one sample (PolyBLEP), so
// high notes do not fold back into harsh low ones.
double blep(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

enum class wave { sine, triangle, saw, square, thin };  // thin: a pulse an eighth wide

struct oscillator {
    double phase = 0;
    // The next sample at frequency f.
    double next(wave w, double f)
    {
        double t = phase, dt = std::min(f / rate, 0.5);
        phase = fract(phase + dt);
        switch (w) {
        case wave::sine: return sine(t);
        case wave::triangle: return 4 * std::fabs(t - 0.5) - 1;
        case wave::saw: return 2 * t - 1 - blep(t, dt);
        case wave::square: return (t < 0.5 ? 1 : -1) + blep(t, dt) - blep(fract(t + 0.5), dt);
        case wave::thin: return (t < 0.125 ? 1 : -1) + blep(t, dt) - blep(fract(t + 0.875), dt) + 0.75;
        }
        return 0;
    }
};

// ---------------------------------------------------------------- filters

// A state-variable filter (Chamberlin's), run twice per sample so that it
// stays stable up to high cutoffs. damping 2 is gentle, 0.2 rings.
struct filter {
    double low = 0, band = 0, high = 0;
    void run(double in, double cutoff, double damping = 1.2)
    {
        double f = 2 * sine(std::min(cutoff, 0.3 * rate) / (4.0 * rate));
        for (int i = 0; i < 2; ++i) {
            low += f * band;
            high = in - low - damping * band;
            band += f * high;
        }
    }
};

// ---------------------------------------------------------------- buffers

// How much of a note is left at sample i of n: the last 8 ms fade to
// nothing, so a note cut short never clicks.
double tail(std::size_t i, std::size_t n)
{
    const std::size_t fall = static_cast<std::size_t>(samplesof(0.008));
    return n - i > fall ? 1.0 : static_cast<double>(n - 1 - i) / fall;
}

void mixinto(buffer& out, const buffer& in, long at, double gain = 1.0)
{
    if (out.size() < static_cast<std::size_t>(at) + in.size()) out.resize(at + in.size(), 0.0);
    for (std::size_t i = 0; i < in.size(); ++i) out[at + i] += gain * tail(i, in.size()) * in[i];
}

// Adds `in` onto a loop, going round: what runs past the end sounds at the start.
void mixround(buffer& loop, const buffer& in, long at, double gain)
{
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < in.size(); ++i) loop[(at + i) % n] += gain * tail(i, in.size()) * in[i];
}

double peak(const buffer& b)
{
    double p = 0;
    for (double v : b) p = std::max(p, std::fabs(v));
    return p;
}

double rms(const buffer& b)
{
    double sum = 0;
    for (double v : b) sum += v * v;
    return b.empty() ? 0 : std::sqrt(sum / static_cast<double>(b.size()));
}

// Scales a sound to a loudness (dB of full scale, RMS); false when that
// would take its peak past full scale.
bool makeloud(buffer& b, double decibels)
{
    const double r = rms(b);
    if (r == 0) return false;
    const double gain = expo(decibels / 20 * ln10) / r;
    for (double& v : b) v *= gain;
    return peak(b) < 1.0;
}

// An effect begins and ends at silence: a short rise and a fade to zero.
void fadeedges(buffer& b, double in = 0.002, double out = 0.02)
{
    const int rise = std::max(1, samplesof(in)), fall = std::max(1, samplesof(out));
    const int n = static_cast<int>(b.size());
    for (int i = 0; i < n; ++i) {
        double g = 1;
        if (i < rise) g = static_cast<double>(i) / rise;
        if (n - 1 - i < fall) g = std::min(g, static_cast<double>(n - 1 - i) / fall);
        b[i] *= g;
    }
}

// From `from` seconds on, the sound dies away with time constant tau.
void fadeafter(buffer& b, double from, double tau)
{
    for (std::size_t i = 0; i < b.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        if (t > from) b[i] *= decay(t - from, tau);
    }
}

// A tone whose frequency and loudness follow functions of time (seconds).
buffer tone(double seconds, wave w, const std::function<double(double)>& freq, const std::function<double(double)>& amp)
{
    buffer b(samplesof(seconds));
    oscillator o;
    for (std::size_t i = 0; i < b.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        b[i] = amp(t) * o.next(w, freq(t));
    }
    return b;
}

// Attack, then a fall toward nothing.
std::function<double(double)> strike(double attack, double tau)
{
    return [=](double t) { return std::min(1.0, t / attack) * decay(t, tau); };
}

void lowpass(buffer& b, double cutoff, double damping = 1.2)
{
    filter f;
    for (double& v : b) {
        f.run(v, cutoff, damping);
        v = f.low;
    }
}

// ---------------------------------------------------------------- instruments

// One note as the sequencer gives it to an instrument.
struct note {
    double freq;      // Hz (for a drum: none)
    double seconds;   // how long it is held
    double velocity;  // 0 to 1
    char drum;        // the drum's letter, on a drum track
};
using instrument = std::function<buffer(const note&, noise&)>;

// A held note with attack and release; `body` makes the sound from time and frequency.
buffer held(const note& n, double attack, double release, const std::function<double(double, double)>& body)
{
    buffer b(samplesof(n.seconds + release));
    for (std::size_t i = 0; i < b.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        double env = std::min(1.0, t / attack);
        if (t > n.seconds) env *= decay(t - n.seconds, release / 4);
        b[i] = n.velocity * env * body(t, n.freq);
    }
    return b;
}

// A round bass: saw and a square an octave down, the filter closing after the attack.
buffer bass(const note& n, noise&)
{
    oscillator a, b;
    filter f;
    buffer out = held(n, 0.004, 0.06, [&](double t, double freq) {
        double raw = 0.6 * a.next(wave::saw, freq) + 0.4 * b.next(wave::square, freq / 2);
        f.run(raw, 220 + 900 * decay(t, 0.07), 1.0);
        return f.low;
    });
    return out;
}

// A deep sine bass with a little grit, for the caves.
buffer deepbass(const note& n, noise&)
{
    oscillator a;
    return held(n, 0.02, 0.25, [&](double, double freq) {
        double s = a.next(wave::sine, freq);
        return 1.2 * s / (1 + 0.4 * std::fabs(s));
    });
}

// A singing lead: a square wave with a slow vibrato, softened.
buffer lead(const note& n, noise&)
{
    oscillator a, b;
    filter f;
    return held(n, 0.012, 0.09, [&](double t, double freq) {
        double vibrato = t > 0.18 ? 0.004 * sine(5.5 * t) : 0;
        double raw = 0.7 * a.next(wave::square, freq * (1 + vibrato)) + 0.3 * b.next(wave::saw, freq * 1.003);
        f.run(raw, 2600, 1.4);
        return f.low;
    });
}

// A plucked string: a bright saw whose filter closes quickly.
buffer pluck(const note& n, noise&)
{
    oscillator a, b;
    filter f;
    buffer out(samplesof(n.seconds + 0.35));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        double raw = 0.6 * a.next(wave::saw, n.freq) + 0.4 * b.next(wave::triangle, n.freq * 2.001);
        f.run(raw, 400 + 3800 * decay(t, 0.05), 1.3);
        out[i] = n.velocity * std::min(1.0, t / 0.002) * decay(t, 0.28) * f.low;
    }
    return out;
}

// A bell: frequency modulation with a falling index.
buffer bell(const note& n, noise&)
{
    buffer out(samplesof(std::max(n.seconds, 0.2) + 1.2));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        double index = 1.6 * std::min(1.0, 700 / n.freq) * decay(t, 0.25);
        double s = sine(n.freq * t + index / (2 * pi) * sine(3.5 * n.freq * t));
        out[i] = n.velocity * std::min(1.0, t / 0.002) * decay(t, 0.55) * s;
    }
    return out;
}

// A wooden mallet: the note and its fourth overtone, both short.
buffer marimba(const note& n, noise&)
{
    buffer out(samplesof(0.9));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        double s = sine(n.freq * t) * decay(t, 0.3) + 0.35 * sine(4 * n.freq * t) * decay(t, 0.04);
        out[i] = n.velocity * std::min(1.0, t / 0.002) * s;
    }
    return out;
}

// A soft pad: three saws slightly apart under a low filter, slow to rise and fall.
buffer pad(const note& n, noise&)
{
    oscillator a, b, c;
    filter f;
    return held(n, 0.35, 0.8, [&](double t, double freq) {
        double raw =
            a.next(wave::saw, freq * 0.996) + b.next(wave::saw, freq * 1.004) + 0.6 * c.next(wave::triangle, freq / 2);
        f.run(raw, 900 + 250 * sine(0.2 * t), 1.5);
        return 0.4 * f.low;
    });
}

// A short brass-like stab for chords on the off-beat.
buffer stab(const note& n, noise&)
{
    oscillator a, b;
    filter f;
    return held(n, 0.005, 0.05, [&](double t, double freq) {
        double raw = a.next(wave::saw, freq) + b.next(wave::saw, freq * 1.006);
        f.run(raw, 700 + 2200 * decay(t, 0.06), 1.1);
        return 0.5 * f.low;
    });
}

// The drum kit. k kick, s snare, h closed hat, o open hat, c clap, r rim,
// t low tom, m high tom, x metal clank, z shaker.
buffer drum(const note& n, noise& rng)
{
    auto make = [&](double seconds, const std::function<double(double)>& body) {
        buffer b(samplesof(seconds));
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = n.velocity * body(static_cast<double>(i) / rate);
        return b;
    };
    filter f;
    double phase = 0;
    switch (n.drum) {
    case 'k':
        return make(0.4, [&](double t) {
            phase += (48 + 120 * decay(t, 0.03)) / rate;
            return sine(phase) * decay(t, 0.22) * std::min(1.0, t / 0.001) + 0.3 * rng.next() * decay(t, 0.003);
        });
    case 's':
        return make(0.3, [&](double t) {
            phase += (185 + 40 * decay(t, 0.02)) / rate;
            f.run(rng.next(), 3000, 1.0);
            return 0.5 * sine(phase) * decay(t, 0.05) + 0.7 * (f.high + 0.5 * f.band) * decay(t, 0.08);
        });
    case 'h':
    case 'o':
        return make(n.drum == 'h' ? 0.09 : 0.4, [&](double t) {
            f.run(rng.next(), 6000, 0.8);
            return 0.45 * f.high * decay(t, n.drum == 'h' ? 0.018 : 0.12);
        });
    case 'c':
        return make(0.3, [&](double t) {
            f.run(rng.next(), 1300, 0.6);
            double bursts = t < 0.03 ? decay(fract(t / 0.01) * 0.01, 0.003) : decay(t - 0.03, 0.07);
            return 0.9 * f.band * bursts;
        });
    case 'r':
        return make(0.08, [&](double t) { return (0.7 * sine(1750 * t) + 0.3 * sine(2630 * t)) * decay(t, 0.012); });
    case 't':
    case 'm': {
        double base = n.drum == 't' ? 95 : 140;
        return make(0.5, [&](double t) {
            phase += (base + 50 * decay(t, 0.05)) / rate;
            return sine(phase) * decay(t, 0.18) * std::min(1.0, t / 0.001);
        });
    }
    case 'x':
        return make(0.35, [&](double t) {
            double index = 3.0 * decay(t, 0.08);
            f.run(rng.next(), 5000, 1.0);
            return 0.6 * sine(420 * t + index / (2 * pi) * sine(593 * t)) * decay(t, 0.1) +
                   0.2 * f.high * decay(t, 0.02);
        });
    case 'z':
        return make(0.12, [&](double t) {
            f.run(rng.next(), 5000, 0.7);
            return 0.35 * f.band * std::min(1.0, t / 0.012) * decay(t, 0.035);
        });
    }
    return {};
}

// ---------------------------------------------------------------- patterns

// A pattern is a line of tokens, one per step: a note ("c4", "f#3", "bb2"),
// notes sounding together ("c4+e4+g4"), "." for a rest and "-" to hold the
// note before for one more step; "!" after a note accents it; "|" marks bars
// and is skipped. On a drum track a token is a string of drum letters.

int notenumber(const std::string& name)
{
    static const int semitones[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    int n = semitones[name.at(0) - 'a'];
    std::size_t at = 1;
    if (at < name.size() && name[at] == '#')
        n += 1, ++at;
    else if (at < name.size() && name[at] == 'b')
        n -= 1, ++at;
    return n + 12 * (std::stoi(name.substr(at)) + 1);
}

std::string notename(int midi)
{
    static const char* const names[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
    return names[midi % 12] + std::to_string(midi / 12 - 1);
}

std::vector<std::string> tokens(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string token;
    while (in >> token)
        if (token != "|") out.push_back(token);
    return out;
}

// Chords written as "a2+c3+e3", one per bar, for the pattern makers below.
std::vector<std::vector<int>> chords(const std::string& line)
{
    std::vector<std::vector<int>> out;
    for (const std::string& token : tokens(line)) {
        std::vector<int> notes;
        std::istringstream parts(token);
        std::string part;
        while (std::getline(parts, part, '+')) notes.push_back(notenumber(part));
        out.push_back(notes);
    }
    return out;
}

// One bar's figure played over each chord in turn. A figure token is a chord
// tone by number (0 the lowest; past the last it climbs an octave), "c" for
// the whole chord, "r", "o" or "v" for the chord's root, the root an octave
// up or its fifth, or "." and "-" as in a pattern.
std::string figure(const std::string& bar, const std::string& chordline, int octaveshift = 0)
{
    std::string out;
    for (const std::vector<int>& chord : chords(chordline)) {
        for (const std::string& token : tokens(bar)) {
            std::string t;
            if (token == "." || token == "-")
                t = token;
            else if (token == "c") {
                for (int n : chord) t += (t.empty() ? "" : "+") + notename(n + 12 * octaveshift);
            } else if (token == "r" || token == "o" || token == "v") {
                int root = chord[0] + 12 * octaveshift;
                t = notename(token == "r" ? root : token == "o" ? root + 12 : root + 7);
            } else {
                int i = std::stoi(token), size = static_cast<int>(chord.size());
                t = notename(chord[i % size] + 12 * (i / size + octaveshift));
            }
            out += t + " ";
        }
        out += "| ";
    }
    return out;
}

// ---------------------------------------------------------------- the sequencer

struct track {
    instrument play;
    int stepsize;  // sixteenths per token
    double gain;
    std::string pattern;  // repeated to fill the loop
    bool drums = false;
    double echo = 0;  // feedback of a dotted-eighth echo, 0 for none
};

struct song {
    const char* name;
    int bpm;
    int bars;
    double reverb;  // how much of the room is heard
    std::vector<track> tracks;
};

// Feedback echo on a loop, going round: two turns, so the second starts
// with the echoes of the first.
void echoround(buffer& loop, long delay, double feedback)
{
    buffer out = loop;
    const long n = static_cast<long>(loop.size());
    for (int turn = 0; turn < 2; ++turn)
        for (long i = 0; i < n; ++i) out[i] = loop[i] + feedback * out[(i - delay + n) % n];
    loop = out;
}

// A small room (four combs and two all-passes) on a loop, going round. Its
// delays are whole samples at this rate, and its combs' damping keeps
// sqrt(0.4) of the sound a sample: 0.4 every two, as the room was first tuned.
static_assert(rate == 44100, "the room's delays and damping are counted in samples at 44,100 Hz");
buffer roomround(const buffer& loop)
{
    const int combdelay[4] = {1114, 1186, 1282, 1354};
    const int passdelay[2] = {556, 226};
    const double keep = std::sqrt(0.4);
    const long n = static_cast<long>(loop.size());
    buffer wet(n, 0.0);
    for (int delay : combdelay) {
        buffer line(delay, 0.0);
        double damp = 0;
        int at = 0;
        for (int turn = 0; turn < 2; ++turn)
            for (long i = 0; i < n; ++i) {
                double out = line[at];
                damp = (1 - keep) * out + keep * damp;
                line[at] = loop[i] + 0.8 * damp;
                at = (at + 1) % delay;
                if (turn == 1) wet[i] += 0.25 * out;
            }
    }
    for (int delay : passdelay) {
        buffer line(delay, 0.0), out(n);
        int at = 0;
        for (int turn = 0; turn < 2; ++turn)
            for (long i = 0; i < n; ++i) {
                double delayed = line[at];
                double in = wet[i] + 0.5 * delayed;
                line[at] = in;
                out[i] = delayed - 0.5 * in;
                at = (at + 1) % delay;
            }
        wet = out;
    }
    return wet;
}

buffer render(const song& s, bool& ok)
{
    const long stepsamples = rate * 60L / (4L * s.bpm);
    if (stepsamples * 4 * s.bpm != rate * 60L) {
        std::fprintf(stderr, "soundgen: %s: %d beats a minute do not give whole samples a step\n", s.name, s.bpm);
        ok = false;
    }
    const long steps = 16L * s.bars;
    buffer mix(steps * stepsamples, 0.0);
    std::uint32_t seed = 1;
    for (const track& tr : s.tracks) {
        noise rng(seed++);
        buffer part(mix.size(), 0.0);
        std::vector<std::string> line = tokens(tr.pattern);
        const long length = static_cast<long>(line.size()) * tr.stepsize;
        if (line.empty() || steps % length != 0) {
            std::fprintf(stderr, "soundgen: %s: a pattern of %ld steps does not fill %ld\n", s.name, length, steps);
            ok = false;
            continue;
        }
        for (long turn = 0; turn < steps / length; ++turn)
            for (std::size_t i = 0; i < line.size(); ++i) {
                std::string token = line[i];
                if (token == "." || token == "-") continue;
                double velocity = 0.75;
                if (token.back() == '!') velocity = 1.0, token.pop_back();
                std::size_t holds = 0;
                while (i + holds + 1 < line.size() && line[i + holds + 1] == "-") ++holds;
                double seconds = static_cast<double>((holds + 1) * tr.stepsize * stepsamples) / rate;
                long at = (turn * length + static_cast<long>(i) * tr.stepsize) * stepsamples;
                if (tr.drums) {
                    for (char d : token) mixround(part, tr.play({0, seconds, velocity, d}, rng), at, 1.0);
                } else {
                    std::istringstream parts(token);
                    std::string name;
                    while (std::getline(parts, name, '+'))
                        mixround(part, tr.play({hz(notenumber(name)), seconds, velocity, 0}, rng), at, 1.0);
                }
            }
        if (tr.echo > 0) echoround(part, 3 * stepsamples, tr.echo);
        for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += tr.gain * part[i];
    }
    buffer room = roomround(mix);
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += s.reverb * room[i];
    if (!makeloud(mix, musiclevel)) {
        std::fprintf(stderr, "soundgen: %s would clip at %g dB\n", s.name, musiclevel);
        ok = false;
    }
    return mix;
}

// ---------------------------------------------------------------- the music

// The menu and its screens: a spy theme in E minor.
song menusong()
{
    const std::string harmony =
        "e2+g2+b2 e2+g2+b2 c2+e2+g2 b1+d#2+f#2 e2+g2+b2 e2+g2+b2 a1+c2+e2 b1+d#2+f#2 "
        "c2+e2+g2 d2+f#2+a2 e2+g2+b2 b1+d#2+f#2";
    return {"menu",
            125,
            12,
            0.25,
            {
                {bass, 2, 0.55, figure("r . r o . r v o", harmony)},
                {drum, 1, 0.5, "kh . h . sh . h k kh . h . sh . o .", true},
                {pad, 16, 0.22, figure("c", harmony, 1)},
                {lead, 2, 0.3,
                 "e5 - - - b4 - e5 f#5 | g5 - f#5 - e5 - d5 - | e5 - - - c5 - e5 g5 | f#5 - - - d#5 - . . | "
                 "e5 - - - b4 - e5 f#5 | g5 - a5 - b5 - g5 - | a5 - - - e5 - c5 e5 | d#5 - - - f#5 - b4 - | "
                 "g5 - - e5 - - c5 - | f#5 - - d5 - - a4 - | g5 - f#5 - e5 - b4 - | d#5 - - - . . b4 ."},
                {pluck, 2, 0.18, figure(". 2 . 4 . 2 . 3", harmony, 1)},
            }};
}

// The story screens: calm, plucked chords under a bell tune in A minor.
song storysong()
{
    const std::string harmony = "a2+c3+e3 f2+a2+c3 c3+e3+g3 g2+b2+d3 a2+c3+e3 f2+a2+c3 g2+b2+d3 e2+g#2+b2";
    return {"story",
            90,
            8,
            0.45,
            {
                {deepbass, 8, 0.45, figure("r v", harmony, -1)},
                {pad, 16, 0.3, figure("c", harmony, 1)},
                {pluck, 2, 0.22, figure("0 2 3 4 5 4 3 2", harmony, 1)},
                {bell, 4, 0.28,
                 "e5 - c5 d5 | c5 - a4 - | g4 - c5 e5 | d5 - - - | e5 - a5 g5 | f5 - e5 c5 | d5 - b4 d5 | b4 - g#4 -"},
                {drum, 1, 0.25, "z . z . z . z . z . z . z . z z", true},
            }};
}

// Stage 1, the warehouse: a busy D minor groove with metal clanks.
song warehousesong()
{
    const std::string harmony =
        "d2+f2+a2 d2+f2+a2 a#1+d2+f2 c2+e2+g2 d2+f2+a2 d2+f2+a2 g1+a#1+d2 a1+c#2+e2 "
        "a#1+d2+f2 c2+e2+g2 d2+f2+a2 a1+c#2+e2";
    return {"warehouse",
            135,
            12,
            0.2,
            {
                {bass, 1, 0.55, figure("r . r . . o . r . . r . v . o .", harmony)},
                {drum, 1, 0.5, "kh . h x sh . h . kh . kh x sh . h h", true},
                {stab, 2, 0.25, figure(". c . . . c . c", harmony, 2)},
                {lead, 2, 0.26,
                 "d5 - - f5 - - a5 - | g5 - f5 - e5 - d5 - | f5 - - d5 - - a#4 - | c5 - e5 - g5 - - - | "
                 "a5 - - g5 - - f5 - | e5 - f5 - d5 - - - | d5 - a#4 - g4 - a#4 - | c#5 - e5 - a5 - - - | "
                 "a#5 - - a5 - - f5 - | g5 - - e5 - - c5 - | d5 - f5 - a5 - d6 - | c#6 - - - a5 - e5 -"},
            }};
}

// Stage 2, the cave: drops echo over a deep drone and a low mallet figure.
song cavesong()
{
    const std::string harmony = "a1+c2+e2 a1+c2+e2 f1+a1+c2 g1+b1+d2 a1+c2+e2 a1+c2+e2 d2+f2+a2 e1+g#1+b1";
    return {"cave",
            90,
            8,
            0.5,
            {
                {deepbass, 16, 0.5, figure("r", harmony)},
                {marimba, 2, 0.35, figure("0 . 2 1 . 0 2 .", harmony, 2)},
                {bell, 1, 0.16,
                 "e6 . . . . . . . . . b5 . . . . . | . . . . c6 . . . . . . . a5 . . . | "
                 ". . . . . . e6 . . . . . . . . . | d6 . . . . . . . . . b5 . . . . . | "
                 "e6 . . . . . . . . . b5 . . . . . | . . . . c6 . . . . . . . a5 . . . | "
                 ". . . . . . f6 . . . . . . . . . | e6 . . . . . . . g#5 . . . . . . .",
                 false, 0.45},
                {drum, 1, 0.3, "t . . . . . r . . . t . . . r . | t . . . . . r . . . t . m . . .", true},
                {pad, 16, 0.16, figure("c", harmony, 2)},
            }};
}

// Stage 3, the lower cave: a pulsing F minor with the dark step to G flat.
song lowercavesong()
{
    const std::string harmony =
        "f1+g#1+c2 f1+g#1+c2 f#1+a#1+c#2 f1+g#1+c2 f1+g#1+c2 f1+g#1+c2 c#2+f2+g#2 c2+e2+g2 "
        "f1+g#1+c2 f#1+a#1+c#2 c#2+f2+g#2 c2+e2+g2";
    return {"lowercave",
            126,
            12,
            0.35,
            {
                {bass, 2, 0.55, figure("r r o r r v r o", harmony)},
                {drum, 1, 0.45, "kt . h . h . m h kt . h t h . m h", true},
                {pad, 16, 0.26, figure("c", harmony, 1)},
                {pluck, 4, 0.32,
                 "c5 - g#4 - | f4 - g4 g#4 | a#4 - c#5 - | c5 - - - | c5 - g#4 - | f4 - g#4 c5 | "
                 "c#5 - c5 a#4 | c5 - e4 g4 | g#4 - f4 - | a#4 - f#4 - | g#4 - c#5 - | c5 - - -",
                 false, 0.35},
            }};
}

// Stage 4, the safe: a fast, driving G minor for the wait for the backup.
song safesong()
{
    const std::string harmony =
        "g1+a#1+d2 g1+a#1+d2 d#1+g1+a#1 f1+a1+c2 g1+a#1+d2 g1+a#1+d2 c2+d#2+g2 d2+f#2+a2 "
        "d#1+g1+a#1 f1+a1+c2 g1+a#1+d2 d#1+g1+a#1 c2+d#2+g2 d2+f#2+a2 g1+a#1+d2 d2+f#2+a2";
    return {"safe",
            175,
            16,
            0.2,
            {
                {bass, 2, 0.55, figure("r r o r r o v o", harmony)},
                {drum, 1, 0.5, "kh . h . sh . h . kh . h k sh . h o", true},
                {pluck, 1, 0.16, figure("0 1 2 3 4 3 2 1 0 1 2 3 4 5 4 3", harmony, 2)},
                {lead, 4, 0.24,
                 "d5 - - - | a#4 - d5 g5 | g5 - f5 d#5 | f5 - - - | d5 - - - | a#4 - d5 g5 | g5 - a5 a#5 | a5 - - - | "
                 "a#5 - - - | a5 - - f5 | g5 - - d5 | d#5 - - - | d#5 - d5 c5 | d5 - f#5 a5 | g5 - - - | f#5 - - -"},
            }};
}

// ---------------------------------------------------------------- the effects

// A few notes one after another: (frequency, seconds) each, made by `voice`.
buffer notes(const std::vector<std::pair<double, double>>& line, const std::function<buffer(double, double)>& voice)
{
    buffer out;
    double at = 0;
    for (auto [freq, seconds] : line) {
        mixinto(out, voice(freq, seconds), samplesof(at));
        at += seconds;
    }
    return out;
}

// A soft chime for the prompts and menus: sine and triangle, quickly fading.
buffer chime(double freq, double seconds)
{
    buffer a = tone(
        seconds + 0.15, wave::sine, [=](double) { return freq; }, strike(0.003, 0.09));
    buffer b = tone(
        seconds + 0.15, wave::sine, [=](double) { return 2 * freq; }, strike(0.003, 0.04));
    mixinto(a, b, 0, 0.25);
    return a;
}

// Up goes the hero: a pulse sweeping up.
buffer jumpsound()
{
    const double length = 0.22;
    buffer b = tone(
        length, wave::square, [](double t) { return 260 * expo(t / 0.2 * 1.15); },
        [=](double t) { return std::min(1.0, t / 0.005) * (1 - t / length); });
    buffer sub = tone(
        length, wave::sine, [](double t) { return 130 * expo(t / 0.2 * 1.15); },
        [=](double t) { return std::min(1.0, t / 0.005) * (1 - t / length); });
    mixinto(b, sub, 0, 0.6);
    lowpass(b, 2600);
    lowpass(b, 3200);
    return b;
}

// Feet on a floor: a low thud and a puff of grit.
buffer landsound()
{
    noise rng(11);
    filter f;
    buffer b(samplesof(0.16));
    double phase = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        phase += (45 + 110 * decay(t, 0.025)) / rate;
        f.run(rng.next(), 900, 1.0);
        b[i] = sine(phase) * decay(t, 0.045) + 0.5 * f.low * decay(t, 0.018);
    }
    return b;
}

// The key: three glassy notes climbing, each with a high, quickly fading partial.
buffer keysound()
{
    buffer out;
    const double freqs[3] = {hz(88), hz(95), hz(100)};  // E6, B6, E7
    for (int i = 0; i < 3; ++i) {
        double f = freqs[i];
        buffer b = tone(
            0.5, wave::sine, [=](double) { return f; }, strike(0.002, 0.14));
        buffer high = tone(
            0.5, wave::sine, [=](double) { return 2.76 * f; }, strike(0.002, 0.03));
        mixinto(b, high, 0, 0.3);
        mixinto(out, b, samplesof(0.07 * i), 0.6);
    }
    return out;
}

// The shield ring drops: a shimmer falling away.
buffer shieldsound()
{
    const double length = 0.5;
    auto fall = [](double start) { return [=](double t) { return start * expo(-t * 2.6); }; };
    auto amp = [=](double t) { return std::min(1.0, t / 0.01) * (1 - t / length) * (0.75 + 0.25 * sine(18 * t)); };
    buffer a = tone(length, wave::sine, fall(1400), amp);
    buffer b = tone(length, wave::sine, fall(1412), amp);
    buffer c = tone(length, wave::sine, fall(700), amp);
    mixinto(a, b, 0);
    mixinto(a, c, 0, 0.5);
    return a;
}

// A death: a falling, wobbling lament.
buffer deathsound()
{
    const double steps[3] = {hz(67), hz(66), hz(65)};  // G4, F#4, F4
    buffer out;
    for (int i = 0; i < 3; ++i) {
        double f0 = steps[i];
        buffer b = tone(
            0.22, wave::triangle, [=](double) { return f0; }, strike(0.01, 0.2));
        buffer s = tone(
            0.22, wave::square, [=](double) { return f0; }, strike(0.01, 0.12));
        mixinto(b, s, 0, 0.3);
        mixinto(out, b, samplesof(0.2 * i));
    }
    const double last = hz(64);  // E4, sliding down and wobbling
    buffer tail = tone(
        0.75, wave::triangle, [=](double t) { return last * expo(-t * 0.5) * (1 + 0.02 * sine(6 * t)); },
        [](double t) { return std::min(1.0, t / 0.01) * (1 - t / 0.75); });
    buffer edge = tone(
        0.75, wave::square, [=](double t) { return last * expo(-t * 0.5) * (1 + 0.02 * sine(6 * t)); },
        [](double t) { return std::min(1.0, t / 0.01) * (1 - t / 0.75); });
    mixinto(tail, edge, 0, 0.25);
    mixinto(out, tail, samplesof(0.6));
    lowpass(out, 2200);
    return out;
}

// A completed stage: a quick climb to a bright chord.
buffer completesound()
{
    noise rng(13);
    buffer out;
    const int climb[4] = {72, 76, 79, 84};  // C5 E5 G5 C6
    for (int i = 0; i < 4; ++i) mixinto(out, pluck({hz(climb[i]), 0.08, 0.9, 0}, rng), samplesof(0.09 * i));
    for (int n : {72, 76, 79, 84}) {
        buffer held = stab({hz(n), 0.7, 0.8, 0}, rng);
        mixinto(out, held, samplesof(0.36), 0.5);
        mixinto(out, bell({hz(n + 12), 0.1, 0.35, 0}, rng), samplesof(0.36));
    }
    out.resize(samplesof(1.6));
    return out;
}

buffer pausesound() { return notes({{hz(81), 0.1}, {hz(76), 0.16}}, chime); }                 // A5, E5
buffer resumesound() { return notes({{hz(76), 0.1}, {hz(81), 0.16}}, chime); }                // E5, A5
buffer quitsound() { return notes({{hz(69), 0.14}, {hz(64), 0.14}, {hz(57), 0.3}}, chime); }  // A4 E4 A3

// The backup comes 20 steps nearer: a wooden tick.
buffer ticksound()
{
    noise rng(14);
    buffer b = drum({0, 0.05, 1.0, 'r'}, rng);
    b.resize(samplesof(0.07));
    return b;
}

// The last 20 steps: a two-tone alarm.
buffer alarmsound()
{
    buffer out;
    for (int i = 0; i < 4; ++i) {
        double f = i % 2 == 0 ? hz(83) : hz(78);  // B5, F#5
        buffer b = tone(
            0.15, wave::square, [=](double) { return f; },
            [](double t) { return std::min(1.0, t / 0.004) * (t < 0.13 ? 1.0 : (0.15 - t) / 0.02); });
        mixinto(out, b, samplesof(0.16 * i));
    }
    lowpass(out, 3200);
    return out;
}

// A menu choice: a quick step up.
buffer choosesound()
{
    buffer b = notes({{hz(84), 0.05}, {hz(91), 0.12}}, [](double f, double seconds) {
        return tone(
            seconds + 0.05, wave::thin, [=](double) { return f; }, strike(0.002, 0.05));
    });
    lowpass(b, 4000);
    return b;
}

// A speed chosen: one clear note with a flick of pitch on its front.
buffer speedsound()
{
    auto pitch = [](double t) { return hz(86) * (1 + 0.5 * decay(t, 0.01)); };  // D6
    buffer b = tone(0.16, wave::sine, pitch, strike(0.002, 0.05));
    buffer octave = tone(
        0.16, wave::sine, [=](double t) { return 2 * pitch(t); }, strike(0.002, 0.02));
    mixinto(b, octave, 0, 0.3);
    return b;
}

// Leaving a screen: a breath of noise rising, and a chime.
buffer leavesound()
{
    noise rng(15);
    filter f;
    buffer out(samplesof(0.32));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        f.run(rng.next(), 500 * expo(t * 5.5), 0.7);
        out[i] = 0.3 * f.band * std::min(1.0, t / 0.06) * decay(t, 0.08);
    }
    lowpass(out, 3000);
    mixinto(out, chime(hz(91), 0.12), samplesof(0.06), 0.5);
    return out;
}

// Game over: a slow fall in A minor to a low chord.
buffer gameoversound()
{
    noise rng(16);
    buffer out;
    const int line[3] = {76, 72, 69};  // E5 C5 A4
    for (int i = 0; i < 3; ++i) mixinto(out, lead({hz(line[i]), 0.26, 0.8, 0}, rng), samplesof(0.3 * i));
    for (int n : {57, 60, 64}) mixinto(out, pad({hz(n), 0.6, 1.0, 0}, rng), samplesof(0.9), 0.8);  // A3 C4 E4
    mixinto(out, deepbass({hz(45), 0.6, 0.8, 0}, rng), samplesof(0.9));
    out.resize(samplesof(1.9));
    return out;
}

// The score: a brass fanfare ending on C major.
buffer fanfaresound()
{
    noise rng(17);
    buffer out;
    const std::pair<int, double> call[6] = {{67, 0.12}, {67, 0.12}, {67, 0.12}, {72, 0.36}, {67, 0.2}, {72, 0.2}};
    double at = 0;
    for (auto [n, seconds] : call) {
        mixinto(out, stab({hz(n), seconds * 0.85, 1.0, 0}, rng), samplesof(at));
        mixinto(out, stab({hz(n - 12), seconds * 0.85, 0.6, 0}, rng), samplesof(at));
        at += seconds;
    }
    for (int n : {60, 64, 67, 72, 76}) mixinto(out, stab({hz(n), 1.5, 0.8, 0}, rng), samplesof(at), 0.7);
    mixinto(out, bell({hz(84), 0.2, 0.5, 0}, rng), samplesof(at));
    mixinto(out, drum({0, 0.1, 1.0, 'k'}, rng), samplesof(at));
    mixinto(out, drum({0, 0.1, 0.6, 'o'}, rng), samplesof(at));
    out.resize(samplesof(at + 1.6));
    fadeafter(out, at + 0.5, 0.35);
    return out;
}

// ---------------------------------------------------------------- files

// A 16-bit mono PCM WAV file.
bool save(const std::string& path, const buffer& b)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
        return false;
    }
    std::vector<unsigned char> bytes;
    auto put = [&bytes](std::uint32_t v, int count) {
        for (int i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i) & 0xff));
    };
    auto text = [&bytes](const char* s) { bytes.insert(bytes.end(), s, s + 4); };
    const std::uint32_t data = static_cast<std::uint32_t>(b.size() * 2);
    text("RIFF");
    put(36 + data, 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    put(rate * 2, 4);  // bytes a second
    put(2, 2);         // bytes a frame
    put(16, 2);        // bits a sample
    text("data");
    put(data, 4);
    for (double v : b) {
        double scaled = std::floor(v * 32767 + 0.5);
        put(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::clamp(scaled, -32768.0, 32767.0))), 2);
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
    return ok;
}

struct effectfile {
    const char* name;
    buffer (*make)();
};

}  // namespace

int main(int argc, char** argv)
{
    std::string folder = "data";
    if (argc > 2 || (argc == 2 && std::string(argv[1]).rfind('-', 0) == 0)) {
        std::fprintf(stderr, "usage: soundgen [datafolder]\n");
        return 2;
    }
    if (argc == 2) folder = argv[1];

    const effectfile effects[] = {
        {"jump", jumpsound},   {"land", landsound},         {"key", keysound},           {"shield", shieldsound},
        {"death", deathsound}, {"complete", completesound}, {"pause", pausesound},       {"resume", resumesound},
        {"quit", quitsound},   {"tick", ticksound},         {"alarm", alarmsound},       {"choose", choosesound},
        {"speed", speedsound}, {"leave", leavesound},       {"gameover", gameoversound}, {"fanfare", fanfaresound},
    };
    bool ok = true;
    for (const effectfile& e : effects) {
        buffer b = e.make();
        fadeedges(b);
        if (!makeloud(b, effectlevel)) {
            std::fprintf(stderr, "soundgen: %s would clip at %g dB\n", e.name, effectlevel);
            ok = false;
        }
        ok = save(folder + "/" + e.name + ".wav", b) && ok;
    }
    for (song (*make)() : {menusong, storysong, warehousesong, cavesong, lowercavesong, safesong}) {
        song s = make();
        buffer loop = render(s, ok);
        ok = save(folder + "/music-" + s.name + ".wav", loop) && ok;
    }
    return ok ? 0 : 1;
}
