// Minimal WAV reading and writing for the renderer tests: PCM 16/24/32-bit and 32-bit float,
// plain or extensible headers. Independent of JUCE, so the tests check the renderer's files with
// a reader of their own.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

struct Wav
{
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    std::vector<std::vector<float>> samples; // [channel][frame]

    std::size_t frames() const { return samples.empty() ? 0 : samples[0].size(); }
};

namespace wav
{
// Reads little-endian whatever the machine's byte order: bytes 01 02 00 00 give 513. The top byte
// is widened to unsigned first, because shifting a value of 128 or more by 24 would overflow an
// int.
inline std::uint32_t u32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint16_t u16(const unsigned char* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

// Returns false for anything that is not a readable WAV file.
inline bool read(const std::string& path, Wav& out)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first 12 bytes are RIFF, a size and WAVE. The size is not checked; the chunk walk goes
    // by the file's real length.
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 ||
        std::memcmp(data.data() + 8, "WAVE", 4) != 0)
        return false;
    int format = 0;
    const unsigned char* pcm = nullptr;
    std::size_t pcmBytes = 0;
    for (std::size_t pos = 12; pos + 8 <= data.size();)
    {
        // A chunk is a four-byte name, a four-byte size and then the body. One that claims more
        // than the file holds makes the read fail, so every pointer used later stays inside data.
        const auto size = u32(&data[pos + 4]);
        const auto* body = &data[pos + 8];
        if (pos + 8 + size > data.size())
            return false;
        if (std::memcmp(&data[pos], "fmt ", 4) == 0 && size >= 16)
        {
            // These fields go into out before the file is known to be readable, so use out only
            // after a true result.
            format = u16(body);
            out.channels = u16(body + 2);
            out.sampleRate = int(u32(body + 4));
            out.bitsPerSample = u16(body + 14);
            // The longer header hides the real format behind 0xFFFE. Reading bytes 24 and 25 needs
            // a body of at least 26.
            if (format == 0xFFFE && size >= 26)
                format = u16(body + 24); // the sub-format's first two bytes
        }
        else if (std::memcmp(&data[pos], "data", 4) == 0)
        {
            // Remembered rather than decoded here, so the samples are read after all chunks have
            // been seen.
            pcm = body;
            pcmBytes = size;
        }
        // Chunks are padded to an even length that their size leaves out: size 5 advances by 14.
        pos += 8 + size + (size & 1);
    }
    // Format 1 is integer PCM and 3 is float.
    if (pcm == nullptr || out.channels < 1 || (format != 1 && format != 3))
        return false;
    out.isFloat = format == 3;
    const int bytes = out.bitsPerSample / 8;
    // Bytes that do not fill a whole frame are dropped: 10 bytes of 16-bit stereo give 2 frames.
    const std::size_t frames = pcmBytes / std::size_t(bytes * out.channels);
    out.samples.assign(std::size_t(out.channels), std::vector<float>(frames));
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < out.channels; ++c)
        {
            // Samples are interleaved by frame: in 24-bit stereo, frame 2 of channel 1 starts at
            // byte (2 * 2 + 1) * 3 = 15.
            const unsigned char* p =
                pcm + (f * std::size_t(out.channels) + std::size_t(c)) * std::size_t(bytes);
            // Integers are scaled to -1 up to just below 1. A 24-bit sample is placed in the upper
            // three bytes and shifted back down to carry its sign along, so FF FF FF becomes -1
            // and not 16777215.
            float v = 0;
            if (out.isFloat && bytes == 4)
            {
                const std::uint32_t bits = u32(p);
                std::memcpy(&v, &bits, 4);
            }
            else if (bytes == 2)
                v = float(std::int16_t(u16(p))) / 32768.0f;
            else if (bytes == 3)
                v = float(std::int32_t((std::uint32_t(p[0]) << 8) | (std::uint32_t(p[1]) << 16) |
                                       (std::uint32_t(p[2]) << 24)) >>
                          8) /
                    8388608.0f;
            else if (bytes == 4)
                v = float(double(std::int32_t(u32(p))) / 2147483648.0);
            else
                return false;
            out.samples[std::size_t(c)][f] = v;
        }
    return true;
}

inline void put32(std::ofstream& o, std::uint32_t v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    o.write(b, 4);
}
inline void put16(std::ofstream& o, std::uint16_t v)
{
    const char b[2] = {char(v), char(v >> 8)};
    o.write(b, 2);
}

// Writes 16-bit PCM or 32-bit float, plain header.
inline void write(const std::string& path, const std::vector<std::vector<float>>& samples, int sampleRate,
                  bool asFloat)
{
    // Needs at least one channel, and all of them as long as the first.
    const auto channels = std::uint16_t(samples.size());
    const auto frames = std::uint32_t(samples[0].size());
    const std::uint16_t bytes = asFloat ? 4 : 2;
    std::ofstream o(path, std::ios::binary);
    o.write("RIFF", 4);
    // The 36 is WAVE (4), the format chunk (8 + 16) and the data chunk's header (8). 100 mono
    // 16-bit frames give 236.
    put32(o, 36 + frames * channels * bytes);
    o.write("WAVEfmt ", 8);
    put32(o, 16);
    put16(o, asFloat ? 3 : 1);
    put16(o, channels);
    put32(o, std::uint32_t(sampleRate));
    put32(o, std::uint32_t(sampleRate) * channels * bytes);
    put16(o, std::uint16_t(channels * bytes));
    put16(o, std::uint16_t(bytes * 8));
    o.write("data", 4);
    put32(o, frames * channels * bytes);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint16_t c = 0; c < channels; ++c)
        {
            // For 16-bit output the value is capped one step below 1, since 1.0 would scale to
            // 32768, which an int16 cannot hold. 0.5 becomes 16384.
            const float v = samples[c][f];
            if (asFloat)
            {
                std::uint32_t bits;
                std::memcpy(&bits, &v, 4);
                put32(o, bits);
            }
            else
                put16(o, std::uint16_t(
                             std::int16_t(std::max(-1.0f, std::min(v, 32767.0f / 32768.0f)) * 32768.0f)));
        }
}
} // namespace wav
