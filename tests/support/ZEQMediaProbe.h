#pragma once

// Looks into movie files with the ffprobe and ffmpeg commands, which are not ours, so that a test
// sees what any player would see.

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ZEQTest {

// Runs a shell command and answers its standard output (standard error goes to the log).
inline std::string runCommand(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 65536> chunk{};
    std::size_t read = 0;
    while ((read = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        output.append(chunk.data(), read);
    int result = ::pclose(pipe);
    if (status)
        *status = result;
    return output;
}

inline std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// ffprobe's flat report ("streams.stream.0.codec_name" -> "h264"), quotes removed.
inline std::map<std::string, std::string> probeMovie(const std::string& path)
{
    std::string report = runCommand("ffprobe -v error -show_format -show_streams -of flat " + shellQuote(path));
    std::map<std::string, std::string> values;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        values[line.substr(0, equals)] = value;
    }
    return values;
}

// One video frame at the time, as ffmpeg decodes it, in RGB bytes (3 per pixel, rows downwards).
struct RGBFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
    std::array<int, 3> at(int x, int y) const
    {
        std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 3;
        return {bytes[offset], bytes[offset + 1], bytes[offset + 2]};
    }
};

inline RGBFrame extractFrame(const std::string& path, double seconds, int width, int height)
{
    char position[32];
    std::snprintf(position, sizeof position, "%.3f", seconds);
    std::string raw = runCommand(std::string("ffmpeg -v error -ss ") + position + " -i " + shellQuote(path)
                                 + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    RGBFrame frame;
    if (raw.size() != static_cast<std::size_t>(width) * height * 3)
        return frame;
    frame.width = width;
    frame.height = height;
    frame.bytes.assign(raw.begin(), raw.end());
    return frame;
}

} // namespace ZEQTest
