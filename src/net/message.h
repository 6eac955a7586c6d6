// A message of the room service: a type string and an ordered list of typed
// values, read by position. Readers never throw: a missing or mistyped value
// reads as nullopt and the caller drops the message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

using Message_Value = std::variant<int32_t, uint32_t, float, std::string, bool, int64_t>;

struct Message {
  std::string type;
  std::vector<Message_Value> values;

  Message() = default;
  explicit Message(std::string t) : type(std::move(t)) {}
  template <class... Args>
  Message(std::string t, Args&&... args) : type(std::move(t)) {
    (values.emplace_back(std::forward<Args>(args)), ...);
  }

  size_t Count() const { return values.size(); }

  template <class T>
  std::optional<T> Get(size_t i) const {
    if (i >= values.size()) return std::nullopt;
    if (const T* v = std::get_if<T>(&values[i])) return *v;
    return std::nullopt;
  }
  std::optional<int32_t> Get_Int(size_t i) const { return Get<int32_t>(i); }
  std::optional<uint32_t> Get_UInt(size_t i) const { return Get<uint32_t>(i); }
  std::optional<float> Get_Float(size_t i) const { return Get<float>(i); }
  std::optional<std::string> Get_String(size_t i) const { return Get<std::string>(i); }
  std::optional<bool> Get_Bool(size_t i) const { return Get<bool>(i); }
  std::optional<int64_t> Get_Long(size_t i) const { return Get<int64_t>(i); }

  bool operator==(const Message&) const = default;
};
