// audio_encode.cpp - one predictor step: predict, code the difference, adapt.
//
// The step is the decoder's, with the coded difference computed from the
// byte instead of read: the decoder's output is (prediction - s) mod 256,
// so s = (prediction - b) mod 256. The state update after that only uses s
// and b, which both sides know.
#include "pack/audio_encode.h"

#include <cstdlib>

namespace zok::pack {

namespace {

inline int as_signed8(int v) { return int(int8_t(uint8_t(v))); }

} // namespace

uint8_t audio_encode_byte(AudioPredictor* p, int c, uint8_t b) {
    AudioChannel& v = p->channel[c];
    v.byte_count = uint16_t(v.byte_count + 1);
    v.delta4 = v.delta3;
    v.delta3 = v.delta2;
    v.delta2 = v.last_delta - v.delta1;
    v.delta1 = v.last_delta;

    int sum = 8 * int(v.last_byte) + v.weight[0] * v.delta1 + v.weight[1] * v.delta2 +
              v.weight[2] * v.delta3 + v.weight[3] * v.delta4 + v.weight[4] * p->channel_delta;
    int predicted = (sum >> 3) & 0xFF;
    uint8_t s = uint8_t((predicted - b) & 0xFF);

    int d = as_signed8(s) * 8;
    int cd = p->channel_delta;
    v.error_sum[0] += uint32_t(std::abs(d));
    v.error_sum[1] += uint32_t(std::abs(d - v.delta1));
    v.error_sum[2] += uint32_t(std::abs(d + v.delta1));
    v.error_sum[3] += uint32_t(std::abs(d - v.delta2));
    v.error_sum[4] += uint32_t(std::abs(d + v.delta2));
    v.error_sum[5] += uint32_t(std::abs(d - v.delta3));
    v.error_sum[6] += uint32_t(std::abs(d + v.delta3));
    v.error_sum[7] += uint32_t(std::abs(d - v.delta4));
    v.error_sum[8] += uint32_t(std::abs(d + v.delta4));
    v.error_sum[9] += uint32_t(std::abs(d - cd));
    v.error_sum[10] += uint32_t(std::abs(d + cd));

    int delta = as_signed8(b - v.last_byte);
    v.last_delta = delta;
    p->channel_delta = delta;
    v.last_byte = b;

    if (v.byte_count % 32 == 0) {
        int m = 0;
        for (int i = 1; i < 11; ++i)
            if (v.error_sum[i] < v.error_sum[m]) m = i;
        for (int i = 0; i < 11; ++i) v.error_sum[i] = 0;
        if (m > 0) {
            int& w = v.weight[(m - 1) / 2];
            if (m % 2 == 1) {
                if (w >= -16) --w;
            } else {
                if (w < 16) ++w;
            }
        }
    }
    return s;
}

} // namespace zok::pack
