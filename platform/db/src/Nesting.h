// Counts the calls of one kind in progress, for the refusals that depend on
// them (a dataset notifying its controls, a provider applying updates): one
// more for the life of the object, on every path out.
#pragma once

class TNesting {
public:
    explicit TNesting(int& depth) : depth_(depth) { ++depth_; }
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;
    ~TNesting() { --depth_; }

private:
    int& depth_;
};
