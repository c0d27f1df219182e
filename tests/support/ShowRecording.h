#pragma once
#include "platform/canvas/DrawRecorder.h"
#include "platform/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// The corner at which a text box of w x h anchored at (x, y) by `code` and turned by `angle`
// degrees must be drawn: the anchor table of the rotated text and the turn, written from their
// definitions (constant 3.141592653, sines rounded to float, extended precision, truncation).
struct Corner {
    int x, y;
};
inline Corner ExpectedRotatedCorner(int x, int y, int w, int h, int code, int angle)
{
    // Per code 1..9: how much of the width and the height lies left of and above the anchor,
    // in halves (0, 1 = W/2 rounded down, 2 = W).
    static const int kShare[9][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    auto part = [](int measure, int halves) { return halves == 0 ? 0 : halves == 1 ? (measure >> 1) : measure; };
    int left = x, top = y;
    if (code >= 1 && code <= 9) {
        left = x - part(w, kShare[code - 1][0]);
        top = y - part(h, kShare[code - 1][1]);
    }
    const double theta = double((long double)angle * (long double)3.141592653 * (1.0L / 180.0L));
    const long double c = float(std::cos(theta)), s = float(std::sin(theta));
    const long double u = left - x, v = top - y;
    return {int((x + u * c) + v * s), int((y - u * s) + v * c)};
}

namespace shown {

// Operations written one per line, so that a sequence compares and prints readably.
inline std::string Bytes(const std::string& text)
{
    std::string out;
    for (unsigned char b : text) {
        if (b >= 0x20 && b < 0x7F) {
            out += char(b);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    return out;
}

inline std::string Colour(TColor c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

inline std::string Text(const std::string& text, int x, int y, int escapement, TColor colour, TBrushStyle brush)
{
    return "text '" + Bytes(text) + "' at " + std::to_string(x) + "," + std::to_string(y) + " esc " +
           std::to_string(escapement) + " " + Colour(colour) + (brush == bsClear ? " clear" : " solid");
}
// A text drawn by the rotated text function: anchored, turned, on a clear brush.
inline std::string Turned(const std::string& text, int x, int y, int w, int h, int code, int angle, TColor colour)
{
    const Corner corner = ExpectedRotatedCorner(x, y, w, h, code, angle);
    return Text(text, corner.x, corner.y, angle * 10, colour, bsClear);
}
inline std::string Line(int x, int y, int x2, int y2, TColor colour)
{
    return "line " + std::to_string(x) + "," + std::to_string(y) + "-" + std::to_string(x2) + "," +
           std::to_string(y2) + " " + Colour(colour);
}
inline std::string Copy(int x, int y) { return "copy frame to " + std::to_string(x) + "," + std::to_string(y); }
inline std::string Sleep(unsigned ms) { return "sleep " + std::to_string(ms); }
inline std::string Message(const std::string& text) { return "message '" + Bytes(text) + "'"; }
inline const std::string kRefresh = "refresh";
inline const std::string kLoop = "message loop";
inline const std::string kFrameClear = "frame cleared";

// Records every operation while it lives and writes out those on one canvas together with
// the application's events (pauses, message boxes, message-loop turns, refreshes).
class ShowRecording {
public:
    // `frameSource` is the canvas frames are composed on; its operations are written after
    // "frame: ".
    std::vector<std::string> On(const TCanvas* canvas, const TCanvas* frameSource = nullptr) const
    {
        std::vector<std::string> lines;
        for (const DrawOp& op : recorder_.ops) {
            if (op.canvas != nullptr && op.canvas != canvas && op.canvas != frameSource)
                continue;
            const size_t before = lines.size();
            switch (op.kind) {
            case DrawOp::TextOut:
                lines.push_back(Text(op.text, op.x, op.y, op.escapement, op.color, op.brush));
                break;
            case DrawOp::LineTo:
                lines.push_back(Line(op.x, op.y, op.x2, op.y2, op.color));
                break;
            case DrawOp::Rectangle:
                // The banner's frame clearing: the whole 300 x 300 square, black pen, solid brush.
                lines.push_back(op.x == 0 && op.y == 0 && op.x2 == 300 && op.y2 == 300 && op.color == clBlack &&
                                        op.brush == bsSolid
                                    ? kFrameClear
                                    : "rectangle " + std::to_string(op.x) + "," + std::to_string(op.y) + "-" +
                                          std::to_string(op.x2) + "," + std::to_string(op.y2));
                break;
            case DrawOp::CopyRect:
                // A frame: a 300 x 300 square copied unscaled from the origin of another canvas.
                lines.push_back(op.x2 - op.x == 300 && op.y2 - op.y == 300 && op.sourceX == 0 && op.sourceY == 0 &&
                                        op.source == frameSource
                                    ? Copy(op.x, op.y)
                                    : "copy (other)");
                break;
            case DrawOp::Refresh:
                lines.push_back(kRefresh);
                break;
            case DrawOp::ProcessMessages:
                lines.push_back(kLoop);
                break;
            case DrawOp::Sleep:
                lines.push_back(Sleep(op.milliseconds));
                break;
            case DrawOp::Message:
                lines.push_back(Message(op.text));
                break;
            }
            if (op.canvas != nullptr && op.canvas == frameSource && lines.size() > before)
                lines.back() = "frame: " + lines.back();
        }
        return lines;
    }
    const std::vector<DrawOp>& Ops() const { return recorder_.ops; }

private:
    DrawRecorder recorder_;
};

// Compares two sequences and reports the first difference with some context, rather than
// printing thousands of lines.
inline testing::AssertionResult SameSequence(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
{
    const size_t n = std::min(actual.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
        if (actual[i] != expected[i])
            return testing::AssertionFailure() << "at " << i << ": got [" << actual[i] << "], expected [" << expected[i]
                                               << "]" << (i > 0 ? ", after [" + expected[i - 1] + "]" : "");
    }
    if (actual.size() != expected.size())
        return testing::AssertionFailure() << "got " << actual.size() << " operations, expected " << expected.size()
                                           << "; first extra: ["
                                           << (actual.size() > n ? actual[n] : expected[n]) << "]";
    return testing::AssertionSuccess();
}

}  // namespace shown
