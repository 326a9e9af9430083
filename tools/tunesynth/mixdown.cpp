/*
 * Finishes the rendered loop in place, in three passes: reverberation, removal of each channel's
 * mean, and scaling to a peak. Scaling belongs last, since the other two change the peak. The
 * reverberation sends a mono sum through one Hall per channel, where four parallel combs build up
 * the echoes and two allpasses in series thicken them.
 */
#include "mixdown.h"

#include <cmath>
#include <vector>

namespace {

// Comb filter with a damped feedback path (Schroeder and Moorer).
class Comb {
  public:
    Comb(size_t delay, double feedback, double damping)
        : buffer(delay, 0), feedback(feedback), damping(damping) {}
    double process(double input) {
        const double delayed = buffer[at];
        // This low-pass passes a steady level unchanged, so with a feedback of 0.8 the lowest
        // tones lose a fifth on each trip and higher ones more. Feedback has to stay below 1 for
        // the sound to die away.
        filtered = delayed * (1 - damping) + filtered * damping;
        buffer[at] = input + filtered * feedback;
        at = (at + 1) % buffer.size();
        return delayed;
    }

  private:
    std::vector<double> buffer;
    double feedback, damping;
    double filtered = 0;
    size_t at = 0;
};

class Allpass {
  public:
    Allpass(size_t delay, double gain) : buffer(delay, 0), gain(gain) {}
    double process(double input) {
        const double delayed = buffer[at];
        // With a gain of 0.6, a single 1 comes out as -0.6, then 0.64 one delay later, then 0.384
        // and so on: spread in time, but with the same total energy.
        const double output = delayed - gain * input;
        buffer[at] = input + gain * output;
        at = (at + 1) % buffer.size();
        return output;
    }

  private:
    std::vector<double> buffer;
    double gain;
    size_t at = 0;
};

// One channel of the hall; the two channels differ a little in their delays.
class Hall {
  public:
    Hall(int rate, size_t spread) {
        const double scale = rate / 44100.0;
        // The spread is added after scaling: at 44100 Hz a spread of 23 turns 1309 into 1332
        // samples.
        for (size_t delay : {1309u, 1637u, 1811u, 1927u})
            combs.emplace_back(static_cast<size_t>(delay * scale) + spread, 0.8, 0.3);
        for (size_t delay : {223u, 79u})
            allpasses.emplace_back(static_cast<size_t>(delay * scale) + spread / 2, 0.6);
    }
    double process(double input) {
        double sum = 0;
        for (Comb& comb : combs)
            sum += comb.process(input);
        for (Allpass& allpass : allpasses)
            sum = allpass.process(sum);
        return sum / combs.size();
    }

  private:
    std::vector<Comb> combs;
    std::vector<Allpass> allpasses;
};

} // namespace

void addRoom(StereoLoop& loop, double wet) {
    Hall leftHall(loop.sampleRate, 0), rightHall(loop.sampleRate, 23);
    const size_t frames = loop.left.size();
    std::vector<float> leftWet(frames), rightWet(frames);
    // The halls keep their state between rounds. The wet signal waits in buffers of its own, since
    // adding it at once would feed the second round its own echoes.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < frames; ++i) {
            const double dry = 0.5 * (loop.left[i] + loop.right[i]);
            leftWet[i] = static_cast<float>(leftHall.process(dry));
            rightWet[i] = static_cast<float>(rightHall.process(dry));
        }
    for (size_t i = 0; i < frames; ++i) {
        loop.left[i] += static_cast<float>(wet) * leftWet[i];
        loop.right[i] += static_cast<float>(wet) * rightWet[i];
    }
}

void removeOffset(StereoLoop& loop) {
    for (std::vector<float>* channel : {&loop.left, &loop.right}) {
        double sum = 0;
        for (float sample : *channel)
            sum += sample;
        const float mean = static_cast<float>(sum / channel->size());
        for (float& sample : *channel)
            sample -= mean;
    }
}

void normalise(StereoLoop& loop, double peakDecibels) {
    float peak = 0;
    for (const std::vector<float>* channel : {&loop.left, &loop.right})
        for (float sample : *channel)
            peak = std::max(peak, std::fabs(sample));
    if (peak == 0)
        return;
    // At -6 dB the target is about 0.501, so a peak of 1.6 gives a scale of 0.313. One scale for
    // both channels keeps the stereo balance.
    const float scale = static_cast<float>(std::pow(10.0, peakDecibels / 20) / peak);
    for (std::vector<float>* channel : {&loop.left, &loop.right})
        for (float& sample : *channel)
            sample *= scale;
}
