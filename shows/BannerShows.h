#pragma once
// What one cycle of each banner show is made of, read from the cells the show draws, so that
// whoever counts cycles (the log, the playlist, the recorder's progress) counts what is drawn.

enum class BannerShow {
    Department,  // 電機電通
    President,   // 總統好
    Guest,       // New: the guest title
};

struct BannerCycleShape {
    int cells;             // cells drawn, each one spin of Banner::kSpinFrames frames
    int frames;            // frames presented: cells × Banner::kSpinFrames
    int messageLoopTurns;  // turns of the message loop, after the cells that let it run
};

BannerCycleShape CycleShapeOf(BannerShow show);
