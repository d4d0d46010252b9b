#pragma once
// Writes small tracker modules (MOD "M.K.", XM, S3M and IT) from the
// formats' public layouts, for the module stream's tests, fuzzing seeds and
// benchmark. Every module has four channels, one looped 8-bit sample, one
// pattern of 64 rows and one order: the note starts on row 0 and sounds to
// the end, at a known speed (ticks per row) and tempo (a tick lasts
// 2.5 / tempo seconds). With a jump row, that row ends in a jump back to
// the first order; without one the song simply runs out after row 63.

#include "tests/support/LittleEndianWriter.h"

#include <cstdint>
#include <vector>

namespace sonavert::test {

enum class ETrackerFormat { MOD, XM, S3M, IT };

struct STrackerSong
{
    ETrackerFormat format = ETrackerFormat::MOD;
    int speed = 3;
    int tempo = 150;
    int jumpRow = -1; // 0..63, or -1 for no jump
};

constexpr int TrackerRows = 64;

// Rows played before the song loops or ends, and their length in seconds.
inline int trackerRowsPlayed(const STrackerSong& song)
{
    return song.jumpRow >= 0 ? song.jumpRow + 1 : TrackerRows;
}

inline double trackerSongSeconds(const STrackerSong& song)
{
    return trackerRowsPlayed(song) * song.speed * 2.5 / song.tempo;
}

inline double trackerTickSeconds(const STrackerSong& song)
{
    return 2.5 / song.tempo;
}

namespace tracker_detail {

constexpr int SampleLength = 32;

// One cycle of a triangle wave, signed.
inline std::vector<int8_t> sampleData()
{
    std::vector<int8_t> data(SampleLength);
    for (int i = 0; i < SampleLength; ++i) {
        const int phase = i < SampleLength / 2 ? i : SampleLength - i;
        data[i] = static_cast<int8_t>(phase * 100 / (SampleLength / 2) - 50);
    }
    return data;
}

inline void patch16(std::vector<ulx::u8>& bytes, size_t at, unsigned value)
{
    bytes.at(at) = static_cast<ulx::u8>(value);
    bytes.at(at + 1) = static_cast<ulx::u8>(value >> 8);
}

inline void put16BE(ulx::test::LittleEndianWriter& w, unsigned value)
{
    w.put8(value >> 8);
    w.put8(value);
}

inline void alignTo16(ulx::test::LittleEndianWriter& w)
{
    while (w.position() % 16)
        w.put8(0);
}

// ProTracker: 31 sample records, 128 orders, "M.K.", 64 rows x 4 channels
// of 4 bytes, big-endian words. Speed and tempo are set by effect F on
// row 0, since the format has no header field for them.
inline std::vector<ulx::u8> writeMOD(const STrackerSong& song)
{
    ulx::test::LittleEndianWriter w;
    w.putText("generated mod", 20);
    for (int s = 0; s < 31; ++s) {
        w.putText(s == 0 ? "triangle" : "", 22);
        put16BE(w, s == 0 ? SampleLength / 2 : 0); // length in words
        w.put8(0);                                 // finetune
        w.put8(s == 0 ? 64 : 0);                   // volume
        put16BE(w, 0);                             // loop start (words)
        put16BE(w, s == 0 ? SampleLength / 2 : 1); // loop length (words); 1 = none
    }
    w.put8(1);   // song length
    w.put8(127); // restart byte
    w.putZeros(128);
    w.putText("M.K.", 4);
    for (int row = 0; row < TrackerRows; ++row) {
        for (int channel = 0; channel < 4; ++channel) {
            unsigned sample = 0, period = 0, effect = 0, parameter = 0;
            if (row == 0 && channel == 0) {
                sample = 1;
                period = 428; // C-2
            } else if (row == 0 && channel == 1) {
                effect = 0xF;
                parameter = static_cast<unsigned>(song.speed);
            } else if (row == 0 && channel == 2) {
                effect = 0xF;
                parameter = static_cast<unsigned>(song.tempo);
            } else if (row == song.jumpRow && channel == 3) {
                effect = 0xB;
                parameter = 0;
            }
            w.put8((sample & 0xF0) | ((period >> 8) & 0x0F));
            w.put8(period & 0xFF);
            w.put8(((sample & 0x0F) << 4) | effect);
            w.put8(parameter);
        }
    }
    for (int8_t v : sampleData())
        w.put8(static_cast<ulx::u8>(v));
    return w.bytes;
}

// FastTracker 2: header, then each pattern (header and packed rows), then
// each instrument with its sample records and delta-coded sample data.
inline std::vector<ulx::u8> writeXM(const STrackerSong& song)
{
    ulx::test::LittleEndianWriter w;
    w.putText("Extended Module: ", 17);
    w.putText("generated xm", 20);
    w.put8(0x1A);
    w.putText("generator", 20);
    w.put16(0x0104);
    w.put32(276); // header size from here: 20 bytes of fields and 256 orders
    w.put16(1);   // song length
    w.put16(0);   // restart position
    w.put16(4);   // channels
    w.put16(1);   // patterns
    w.put16(1);   // instruments
    w.put16(1);   // linear frequency table
    w.put16(static_cast<unsigned>(song.speed));
    w.put16(static_cast<unsigned>(song.tempo));
    w.putZeros(256);

    ulx::test::LittleEndianWriter rows;
    for (int row = 0; row < TrackerRows; ++row) {
        for (int channel = 0; channel < 4; ++channel) {
            if (row == 0 && channel == 0) {
                rows.put8(0x80 | 0x01 | 0x02); // note, instrument
                rows.put8(49);                 // C-4
                rows.put8(1);
            } else if (row == song.jumpRow && channel == 3) {
                rows.put8(0x80 | 0x08 | 0x10); // effect and parameter
                rows.put8(0x0B);
                rows.put8(0);
            } else {
                rows.put8(0x80); // empty
            }
        }
    }
    w.put32(9); // pattern header length
    w.put8(0);  // packing type
    w.put16(TrackerRows);
    w.put16(static_cast<unsigned>(rows.bytes.size()));
    w.putBytes(rows.bytes.data(), rows.bytes.size());

    const size_t instrumentStart = w.position();
    w.put32(263); // instrument header size
    w.putText("triangle", 22);
    w.put8(0);  // type
    w.put16(1); // samples
    w.put32(40);     // sample header size
    w.putZeros(96);  // note to sample map: all sample 0
    w.putZeros(96);  // volume and panning envelopes
    w.putZeros(2);   // envelope point counts
    w.putZeros(6);   // sustain and loop points
    w.putZeros(2);   // envelope types: off
    w.putZeros(4);   // vibrato
    w.put16(0);      // fadeout
    w.put16(0);      // reserved
    while (w.position() < instrumentStart + 263)
        w.put8(0);
    w.put32(SampleLength);
    w.put32(0);            // loop start
    w.put32(SampleLength); // loop length
    w.put8(64);            // volume
    w.put8(0);             // finetune
    w.put8(1);             // forward loop, 8-bit
    w.put8(128);           // panning
    w.put8(0);             // relative note
    w.put8(0);
    w.putText("triangle", 22);
    int8_t previous = 0;
    for (int8_t v : sampleData()) {
        w.put8(static_cast<ulx::u8>(static_cast<int8_t>(v - previous)));
        previous = v;
    }
    return w.bytes;
}

// Scream Tracker 3: 96-byte header, orders, paragraph pointers (offset / 16)
// to the sample record and the pattern, unsigned sample data.
inline std::vector<ulx::u8> writeS3M(const STrackerSong& song)
{
    ulx::test::LittleEndianWriter w;
    w.putText("generated s3m", 28);
    w.put8(0x1A);
    w.put8(16); // type
    w.put16(0);
    w.put16(2); // orders (an even count): the pattern, then the end mark
    w.put16(1); // instruments
    w.put16(1); // patterns
    w.put16(0); // flags
    w.put16(0x1320);
    w.put16(2); // unsigned samples
    w.putText("SCRM", 4);
    w.put8(64); // global volume
    w.put8(static_cast<unsigned>(song.speed));
    w.put8(static_cast<unsigned>(song.tempo));
    w.put8(0xB0); // stereo, master volume 48
    w.put8(0);
    w.put8(0); // no panning table
    w.putZeros(8);
    w.put16(0);
    const ulx::u8 channels[4] = {0, 8, 1, 9}; // left, right, left, right
    for (int c = 0; c < 32; ++c)
        w.put8(c < 4 ? channels[c] : 255);
    w.put8(0);   // order 0: pattern 0
    w.put8(255); // end of the song
    const size_t instrumentPointer = w.position();
    w.put16(0);
    const size_t patternPointer = w.position();
    w.put16(0);

    alignTo16(w);
    patch16(w.bytes, instrumentPointer, static_cast<unsigned>(w.position() / 16));
    w.put8(1); // a sample
    w.putText("TRIANGLE.SMP", 12);
    const size_t dataPointer = w.position();
    w.putZeros(3);
    w.put32(SampleLength);
    w.put32(0);            // loop begin
    w.put32(SampleLength); // loop end
    w.put8(64);            // volume
    w.put8(0);
    w.put8(0); // not packed
    w.put8(1); // looped
    w.put32(8363);
    w.putZeros(12);
    w.putText("triangle", 28);
    w.putText("SCRS", 4);

    alignTo16(w);
    patch16(w.bytes, patternPointer, static_cast<unsigned>(w.position() / 16));
    const size_t patternStart = w.position();
    w.put16(0); // packed length, patched below
    for (int row = 0; row < TrackerRows; ++row) {
        if (row == 0) {
            w.put8(0 | 32); // channel 0: note and instrument
            w.put8(0x40);   // C-4
            w.put8(1);
        }
        if (row == song.jumpRow) {
            w.put8(3 | 128); // channel 3: command
            w.put8(2);       // B: jump to order
            w.put8(0);
        }
        w.put8(0); // end of row
    }
    patch16(w.bytes, patternStart, static_cast<unsigned>(w.position() - patternStart));

    alignTo16(w);
    const unsigned paragraph = static_cast<unsigned>(w.position() / 16);
    w.bytes.at(dataPointer) = static_cast<ulx::u8>(paragraph >> 16);
    patch16(w.bytes, dataPointer + 1, paragraph & 0xFFFF);
    for (int8_t v : sampleData())
        w.put8(static_cast<ulx::u8>(v + 128));
    return w.bytes;
}

// Impulse Tracker in sample mode: header, orders, offsets of the sample
// record and the pattern, packed pattern rows, signed sample data.
inline std::vector<ulx::u8> writeIT(const STrackerSong& song)
{
    ulx::test::LittleEndianWriter w;
    w.putText("IMPM", 4);
    w.putText("generated it", 26);
    w.put16(0x1004);
    w.put16(2); // orders: the pattern, then the end mark
    w.put16(0); // instruments
    w.put16(1); // samples
    w.put16(1); // patterns
    w.put16(0x0214);
    w.put16(0x0200);
    w.put16(1 | 8); // stereo, linear slides; samples, not instruments
    w.put16(0);
    w.put8(128); // global volume
    w.put8(48);  // mix volume
    w.put8(static_cast<unsigned>(song.speed));
    w.put8(static_cast<unsigned>(song.tempo));
    w.put8(128); // panning separation
    w.put8(0);
    w.put16(0); // no message
    w.put32(0);
    w.put32(0);
    for (int c = 0; c < 64; ++c)
        w.put8(c < 4 ? 32 : 32 + 128); // centred; the rest disabled
    for (int c = 0; c < 64; ++c)
        w.put8(64);
    w.put8(0);
    w.put8(255);
    const size_t sampleOffset = w.position();
    w.put32(0);
    const size_t patternOffset = w.position();
    w.put32(0);

    w.patch32(sampleOffset, static_cast<ulx::u32>(w.position()));
    w.putText("IMPS", 4);
    w.putText("TRIANGLE.SMP", 12);
    w.put8(0);
    w.put8(64);     // global volume
    w.put8(1 | 16); // sample present, looped, 8-bit
    w.put8(64);     // volume
    w.putText("triangle", 26);
    w.put8(1);  // signed samples
    w.put8(32); // default panning, not used
    w.put32(SampleLength);
    w.put32(0);            // loop begin
    w.put32(SampleLength); // loop end
    w.put32(8363);
    w.put32(0);
    w.put32(0);
    const size_t dataOffset = w.position();
    w.put32(0);
    w.putZeros(4); // vibrato

    w.patch32(patternOffset, static_cast<ulx::u32>(w.position()));
    ulx::test::LittleEndianWriter rows;
    for (int row = 0; row < TrackerRows; ++row) {
        if (row == 0) {
            rows.put8(1 | 128); // channel 0 with a mask
            rows.put8(1 | 2);   // note and instrument
            rows.put8(60);      // C-5
            rows.put8(1);
        }
        if (row == song.jumpRow) {
            rows.put8(4 | 128); // channel 3 with a mask
            rows.put8(8);       // command
            rows.put8(2);       // B: jump to order
            rows.put8(0);
        }
        rows.put8(0); // end of row
    }
    w.put16(static_cast<unsigned>(rows.bytes.size()));
    w.put16(TrackerRows);
    w.put32(0);
    w.putBytes(rows.bytes.data(), rows.bytes.size());

    w.patch32(dataOffset, static_cast<ulx::u32>(w.position()));
    for (int8_t v : sampleData())
        w.put8(static_cast<ulx::u8>(v));
    return w.bytes;
}

} // namespace tracker_detail

inline std::vector<ulx::u8> writeTrackerModule(const STrackerSong& song)
{
    switch (song.format) {
    case ETrackerFormat::MOD:
        return tracker_detail::writeMOD(song);
    case ETrackerFormat::XM:
        return tracker_detail::writeXM(song);
    case ETrackerFormat::S3M:
        return tracker_detail::writeS3M(song);
    case ETrackerFormat::IT:
        return tracker_detail::writeIT(song);
    }
    return {};
}

inline const char* trackerExtension(ETrackerFormat format)
{
    switch (format) {
    case ETrackerFormat::MOD:
        return ".mod";
    case ETrackerFormat::XM:
        return ".xm";
    case ETrackerFormat::S3M:
        return ".s3m";
    case ETrackerFormat::IT:
        return ".it";
    }
    return "";
}

} // namespace sonavert::test
