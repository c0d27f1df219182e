/*
 * Keeps sends kEvery apart: Asked returns the wait and marks one due, and further asks get nothing
 * until Sent.
 */
#include "remote/hall/ThumbnailPace.h"

std::optional<std::chrono::milliseconds> ThumbnailPace::Asked(Instant now)
{
    if (due_)
        return std::nullopt;
    due_ = true;
    if (!last_ || now - *last_ >= kEvery || now < *last_)
        return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(*last_ + kEvery - now);
}

void ThumbnailPace::Sent(Instant now)
{
    last_ = now;
    due_ = false;
}
