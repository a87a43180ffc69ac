// audio_encode.h - the adaptive predictor of audio mode, run on the encoder's side.
//
// The decoder predicts each byte from its channel's history and adds the
// coded difference; its weights adapt every 32 bytes from what it saw. The
// encoder runs the same predictor step for step (it sees the same bytes and
// codes), so it can turn each byte into the difference the decoder needs.
// All arithmetic mirrors the decoder's 16-bit ranges exactly: one step out
// of line and every later byte decodes wrong.
#pragma once

#include <cstdint>

namespace zok::pack {

struct AudioChannel {
    int weight[5] = {0, 0, 0, 0, 0};
    int delta1 = 0, delta2 = 0, delta3 = 0, delta4 = 0;
    int last_delta = 0;
    uint32_t error_sum[11] = {0};
    uint16_t byte_count = 0;
    uint8_t last_byte = 0;
};

struct AudioPredictor {
    AudioChannel channel[4];
    int channel_delta = 0; // delta of the most recent audio byte, any channel
};

// Codes byte b on channel c: returns the difference s (0..255) that makes
// the decoder produce b, and advances the predictor as the decoder will.
uint8_t audio_encode_byte(AudioPredictor* p, int c, uint8_t b);

} // namespace zok::pack
