#pragma once

#include <QColor>

namespace kit {

// The few colours of the pictures and states.
namespace colour {
inline const QColor blue{0x1565c0};   // navigation, information
inline const QColor green{0x2e7d32};  // refresh, accept, export
inline const QColor red{0xc62828};    // close, remove, problem
inline const QColor slate{0x455a64};  // the history's navigation
inline const QColor grey{0x757575};   // clear buttons
inline const QColor orange{0xef6c00}; // users
} // namespace colour

} // namespace kit
