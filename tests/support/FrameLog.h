#pragma once
#include "platform/canvas/Canvas.h"

#include <utility>
#include <vector>

// Records where every frame copied into a canvas went, keeping the canvas's own listener.
struct FrameLog {
    std::vector<std::pair<int, int>> frames;  // destination top-left corners, in order

    void Attach(TCanvas* canvas)
    {
        auto previous = canvas->OnChange;
        canvas->OnChange = [this, previous](const TRect* frame) {
            if (frame)
                frames.push_back({frame->Left, frame->Top});
            if (previous)
                previous(frame);
        };
    }

    // Runs of frames at one position: the cells, in the order they were spun.
    std::vector<std::pair<std::pair<int, int>, int>> Cells() const
    {
        std::vector<std::pair<std::pair<int, int>, int>> cells;
        for (const auto& f : frames) {
            if (cells.empty() || cells.back().first != f || cells.back().second == 37)
                cells.push_back({f, 0});
            ++cells.back().second;
        }
        return cells;
    }

    std::vector<std::pair<int, int>> CellPositions() const
    {
        std::vector<std::pair<int, int>> positions;
        for (const auto& c : Cells())
            positions.push_back(c.first);
        return positions;
    }
};
