/*
 * Keeps the reasons for hiding as bits of one mask, with the time it last left zero, and answers
 * its queries from these two.
 */
#include "platform/session/PictureSight.h"

void PictureSight::Set(Hiding why, bool hidden, Clock::time_point now)
{
    const bool wasSeen = Seen();
    hiding_ = hidden ? hiding_ | why : hiding_ & ~unsigned(why);
    // Only the change from seen to hidden sets the time: minimised at 10 s and also covered at 15
    // s, the window counts as hidden since 10 s.
    if (wasSeen && !Seen())
        hiddenSince_ = now;
}

bool PictureSight::SeenWithin(std::chrono::milliseconds within, Clock::time_point now) const
{
    return Seen() || now - hiddenSince_ <= within;
}

std::chrono::milliseconds PictureSight::HiddenFor(Clock::time_point now) const
{
    return Seen() ? std::chrono::milliseconds(0) : std::chrono::duration_cast<std::chrono::milliseconds>(now - hiddenSince_);
}

std::string PictureSight::Why() const
{
    if (Hidden(kMinimised))
        return "minimised";
    if (Hidden(kUnmapped))
        return "unmapped";
    if (Hidden(kCovered))
        return "covered by another window";
    return {};
}
