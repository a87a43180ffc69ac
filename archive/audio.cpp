// audio.cpp - audio mode's predictor: a byte is coded as its difference from
// an adaptive linear prediction over the recent history of its channel.
//
// Each channel keeps four history values and five weights; every 32 bytes the
// weight whose nudge would have left the smallest total prediction error is
// moved by one step. All values stay small (deltas within -128..127, their
// differences within -255..255, weights within -17..16), so the prediction
// fits 16 bits and the eleven error sums of one 32-byte period cannot wrap;
// the code computes in int and keeps the sums in 16 bits as stored.
#include "archive/unpack.h"

namespace zok {

namespace {

inline int signed_byte(int v) { return int(int8_t(uint8_t(v))); }
inline uint16_t magnitude(int v) { return uint16_t(v < 0 ? -v : v); }

// Moves a weight one step down (odd candidate) or up (even candidate).
inline void nudge(int16_t& weight, bool down) {
    if (down) {
        if (weight >= -16) --weight;
    } else {
        if (weight < 16) ++weight;
    }
}

} // namespace

uint8_t decode_audio_byte(Unpacker& u, unsigned s) {
    AudioChannelState& v = u.channels[u.current_channel & 3];
    ++v.byte_count;

    v.delta4 = v.delta3;
    v.delta3 = v.delta2;
    v.delta2 = int16_t(v.last_delta - v.delta1);
    v.delta1 = v.last_delta;

    const int shared = u.channel_delta; // the previous byte's delta, any channel
    int p = 8 * int(v.last_byte) + v.weight1 * v.delta1 + v.weight2 * v.delta2 +
            v.weight3 * v.delta3 + v.weight4 * v.delta4 + v.weight5 * shared;
    const unsigned predicted = unsigned(p >> 3) & 0xFF;
    const uint8_t b = uint8_t(predicted - s);

    const int d = signed_byte(int(s)) * 8;
    v.error_sum[0] = uint16_t(v.error_sum[0] + magnitude(d));
    const int history[5] = {v.delta1, v.delta2, v.delta3, v.delta4, shared};
    for (int j = 0; j < 5; ++j) {
        v.error_sum[1 + 2 * j] = uint16_t(v.error_sum[1 + 2 * j] + magnitude(d - history[j]));
        v.error_sum[2 + 2 * j] = uint16_t(v.error_sum[2 + 2 * j] + magnitude(d + history[j]));
    }

    const int16_t delta = int16_t(signed_byte(int(b) - int(v.last_byte)));
    v.last_delta = delta;
    u.channel_delta = delta;
    v.last_byte = b;

    if ((v.byte_count & 31) == 0) {
        unsigned best = 0;
        for (unsigned j = 1; j < 11; ++j)
            if (v.error_sum[j] < v.error_sum[best]) best = j; // ties keep the lower index
        for (uint16_t& sum : v.error_sum) sum = 0;
        if (best != 0) {
            int16_t* weights[5] = {&v.weight1, &v.weight2, &v.weight3, &v.weight4, &v.weight5};
            nudge(*weights[(best - 1) / 2], (best & 1) != 0);
        }
    }
    return b;
}

} // namespace zok
