// Whether a format's frames carry a camera's label, which decides whether the MCU layout keeps a
// field for it. Every label of a format shares the one field (the widest any label can reach),
// so cameras of one format with different labels share one codec; frames without a label keep
// the layout the card has always had.
#pragma once

#include <cstdint>
#include <string_view>

namespace zv {

enum class LabelField : std::uint8_t { None, Reserved };

// The field frames with `label` need: none for an empty label.
inline LabelField LabelFieldFor(std::string_view label) {
  return label.empty() ? LabelField::None : LabelField::Reserved;
}

}  // namespace zv
