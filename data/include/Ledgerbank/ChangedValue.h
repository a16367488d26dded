// A value with its previous value, kept so that list windows can colour a
// cell by the direction of its last change.
#pragma once

template <typename T>
struct tagChangedValue {
    T nValue;
    T nPrev;
};

// Stores `value`; true when it differs. The previous value becomes the old
// value, or the new one itself while the previous is still 0 (so a first
// value is its own previous value).
template <typename T, typename V>
bool StoreChangedValue(tagChangedValue<T>& pair, V value) {
    const T v = static_cast<T>(value);
    if (pair.nValue == v) return false;
    pair.nPrev = pair.nPrev != 0 ? pair.nValue : v;
    pair.nValue = v;
    return true;
}
