/*
 * Makes speech-like 8000 Hz test audio from a seed. Run walks through the buffer, alternating two
 * speakers with pauses, noise bursts, voiced syllables and occasional beeps, and moves the
 * position on after each piece. The pieces add their sound to a shared float buffer and stop at
 * its end, so Run need not trim them. All randomness comes from one Rng, so adding, removing or
 * reordering a draw changes every later sound for the same seed.
 */
#include "tools/zelgen/SpeechSynth.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/zelgen/Rng.h"

namespace {

constexpr double kRate = 8000.0;
// Has to stay a power of two: Sine wraps its index with a mask of kTableSize - 1.
constexpr int kTableSize = 4096;

const std::array<float, kTableSize>& SineTable() {
    static const auto table = [] {
        std::array<float, kTableSize> t{};
        for (int i = 0; i < kTableSize; ++i)
            t[i] = static_cast<float>(std::sin(2.0 * M_PI * i / kTableSize));
        return t;
    }();
    return table;
}

// Phase in turns, kept in [0, 1).
float Sine(double phase) {
    // The mask drops whole turns, so a phase above 1 works too: 1.25 gives 5120, masked to 1024, a
    // quarter turn. The phase must not be negative.
    return SineTable()[static_cast<size_t>(phase * kTableSize) & (kTableSize - 1)];
}

// Peaks at 1 on the centre and falls to one half at one width to either side.
double Resonance(double f, double centre, double width) {
    const double x = (f - centre) / width;
    return 1.0 / (1.0 + x * x);
}

// Holds a reference to the caller's buffer, which must outlive it and keep its size while Run
// works.
class Synth {
public:
    Synth(uint64_t seed, std::vector<float>& out) : m_rng(seed), m_out(out) {}

    void Silence(size_t at, size_t length) {
        // Pauses hold faint noise of up to 40 units rather than exact zeros.
        for (size_t i = at; i < std::min(at + length, m_out.size()); ++i)
            m_out[i] += static_cast<float>(m_rng.Real(-1, 1) * 40.0);
    }

    void Beep(size_t at, size_t length, double frequency) {
        double phase = 0;
        for (size_t i = at; i < std::min(at + length, m_out.size()); ++i) {
            m_out[i] += 6000.0f * Sine(phase);
            phase = std::fmod(phase + frequency / kRate, 1.0);
        }
    }

    // A noise burst: white noise through a one-pole high-pass, like a fricative.
    void Burst(size_t at, size_t length, double level) {
        double last = 0;
        for (size_t i = at; i < std::min(at + length, m_out.size()); ++i) {
            const double white = m_rng.Real(-1, 1);
            // Subtracting most of the previous sample weakens the low frequencies, which gives the
            // hiss.
            const double high = white - 0.85 * last;
            last = white;
            // Half a sine wave, rising from zero and falling back, so the burst starts and ends
            // without a click.
            const double envelope = std::sin(M_PI * double(i - at) / double(length));
            m_out[i] += static_cast<float>(high * level * envelope);
        }
    }

    // One voiced syllable at a base pitch, with a gliding pitch and two moving formants.
    void Syllable(size_t at, size_t length, double pitch, double level) {
        const double f1a = m_rng.Real(300, 800), f1b = m_rng.Real(300, 800);
        const double f2a = m_rng.Real(900, 2300), f2b = m_rng.Real(900, 2300);
        const double glide = m_rng.Real(-0.15, 0.1);
        double phase = m_rng.Real();
        const size_t end = std::min(at + length, m_out.size());
        std::array<float, 16> gains{};
        for (size_t i = at; i < end; ++i) {
            const double t = double(i - at) / double(length);
            const double f0 = pitch * (1.0 + glide * t);
            // The spectrum changes slowly: recompute the harmonic gains every 80 samples.
            if ((i - at) % 80 == 0) {
                const double f1 = f1a + (f1b - f1a) * t, f2 = f2a + (f2b - f2a) * t;
                for (size_t k = 0; k < gains.size(); ++k) {
                    const double f = f0 * double(k + 1);
                    // Harmonics above 3400 Hz are muted, which keeps them below half the sample
                    // rate, where they would fold back as false tones. At 240 Hz the 14th (3360
                    // Hz) sounds and the 15th (3600 Hz) does not.
                    gains[k] = f > 3400 ? 0.0f
                                        : static_cast<float>((Resonance(f, f1, 120) +
                                                              0.6 * Resonance(f, f2, 180) + 0.05) /
                                                             std::sqrt(double(k + 1)));
                }
            }
            float sum = 0;
            for (size_t k = 0; k < gains.size(); ++k)
                if (gains[k] != 0.0f)
                    sum += gains[k] * Sine(phase * double(k + 1));  // the table index wraps
            const double envelope = 0.5 - 0.5 * std::cos(2.0 * M_PI * t);
            m_out[i] += static_cast<float>(sum * level * envelope);
            // Dropping whole turns does not disturb the harmonics, since each runs at a whole
            // multiple of this phase.
            phase = std::fmod(phase + f0 / kRate, 1.0);
        }
    }

    void Run() {
        // One pitch and one level for each speaker, fixed for the call, so a voice stays
        // recognizable between turns.
        const double pitches[2] = {m_rng.Real(95, 140), m_rng.Real(180, 240)};
        const double levels[2] = {m_rng.Real(3000, 7000), m_rng.Real(2500, 6500)};
        size_t pos = 0;
        if (m_rng.Chance(0.3)) {  // a recording notice at the start
            Beep(pos, 2400, 1400);
            pos += 2400;
        }
        int speaker = static_cast<int>(m_rng.Range(0, 1));
        while (pos < m_out.size()) {
            const size_t pause = static_cast<size_t>(m_rng.Real(0.15, 1.4) * kRate);
            Silence(pos, pause);
            pos += pause;
            const size_t spurtEnd = pos + static_cast<size_t>(m_rng.Real(0.8, 4.5) * kRate);
            // A syllable begun before spurtEnd is finished, so a spurt can run slightly over its
            // drawn length.
            while (pos < spurtEnd && pos < m_out.size()) {
                if (m_rng.Chance(0.3)) {
                    const size_t burst = static_cast<size_t>(m_rng.Real(0.04, 0.12) * kRate);
                    Burst(pos, burst, levels[speaker] * 0.5);
                    pos += burst;
                }
                const size_t length = static_cast<size_t>(m_rng.Real(0.12, 0.32) * kRate);
                Syllable(pos, length, pitches[speaker] * m_rng.Real(0.9, 1.15),
                         levels[speaker] * m_rng.Real(0.6, 1.0));
                pos += length;
            }
            if (m_rng.Chance(0.05)) {  // a key press
                Beep(pos, 800, m_rng.Pick(std::vector<double>{697, 770, 852, 941}));
                pos += 800;
            }
            // Three times in four the other speaker goes next; otherwise the same one continues
            // after the pause.
            if (m_rng.Chance(0.75))
                speaker = 1 - speaker;
        }
    }

private:
    Rng m_rng;
    std::vector<float>& m_out;
};

}  // namespace

std::vector<int16_t> SynthesizeCall(uint64_t seed, uint32_t sampleCount) {
    std::vector<float> signal(sampleCount, 0.0f);
    Synth(seed, signal).Run();
    std::vector<int16_t> samples(sampleCount);
    // Clamped before the cast, because converting a float outside the 16-bit range is undefined.
    for (size_t i = 0; i < signal.size(); ++i)
        samples[i] = static_cast<int16_t>(std::clamp(signal[i], -32767.0f, 32767.0f));
    return samples;
}
