#pragma once
#include <functional>

// The base of every component a form owns; handlers receive their sender as one.
class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;
