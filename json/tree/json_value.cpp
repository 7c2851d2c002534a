/*
 * Builds a tree of values from JSON text and copies, destroys, sorts and searches it. The reader
 * feeds tokens to a builder, which joins finished values to their parents; the tree is handed over
 * only once the body has been read. Walks over a tree keep pending nodes in a vector, so deep
 * nesting costs heap and not call stack. Search by key relies on sorted members: one parse sorts
 * objects as they close, the other leaves that to a later call.
 */
#include "json/tree/json_value.h"

#include <algorithm>
#include <type_traits>

#include "json/json_reader.h"
#include "json/json_text.h"

namespace viravi::json::tree {

// Without a non-throwing move, vectors of values would copy whole subtrees
// when they grow.
static_assert(std::is_nothrow_move_constructible_v<JsonValue>);

namespace {

void detachChildren(JsonValue& value, std::vector<JsonValue>& into) {
  for (JsonValue& element : value.elements) into.push_back(std::move(element));
  for (auto& member : value.members) into.push_back(std::move(member.second));
  value.elements.clear();
  value.members.clear();
}

// Sorts one object's members by key; of members with equal keys only the
// last in body order survives.
void sortMembers(JsonValue& object) {
  auto& members = object.members;
  // Stability leaves equal keys in body order, so the last of a run is the one to keep.
  std::stable_sort(members.begin(), members.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    // With a=2, b=1, a=3 the sort gives a=2, a=3, b=1: the first is skipped, a=3 moves to slot 0,
    // b=1 to slot 1, and two members stay.
    if (i + 1 < members.size() && members[i].first == members[i + 1].first) continue;
    if (kept != i) members[kept] = std::move(members[i]);
    ++kept;
  }
  members.resize(kept);
}

// Builds values from the reader's tokens. Containers under construction wait
// on an explicit stack; a finished value is moved into its parent. A tolerant
// builder reads numbers beyond a double's range as null instead of failing.
template <bool Tolerant>
class ValueBuilder {
 public:
  static constexpr bool kWantsNumberValues = true;
  static constexpr bool kToleratesHugeNumbers = Tolerant;

  explicit ValueBuilder(bool sortObjects) : sortObjects_(sortObjects) {}

  void onNull() { add(JsonValue()); }
  void onBool(bool b) { add(scalar(b ? JsonValue::Kind::True : JsonValue::Kind::False)); }
  void onNumber(const json::NumberToken& token) {
    if (!token.inRange) {
      add(JsonValue());
      return;
    }
    JsonValue value = scalar(JsonValue::Kind::Number);
    value.number = token.value;
    // The digits stay beside the double, which cannot tell 9007199254740993 from 9007199254740992.
    value.text.assign(token.literal);
    add(std::move(value));
  }
  void onString(const json::StringToken& token) {
    JsonValue value = scalar(JsonValue::Kind::String);
    json::appendDecodedString(token.raw, value.text);
    add(std::move(value));
  }
  void onKey(const json::StringToken& token) {
    // A key waits here until its value is complete. In {"a":{"b":1}} the stack holds a, then a and
    // b; the 1 takes b, and the closed inner object takes a.
    keys_.emplace_back();
    json::appendDecodedString(token.raw, keys_.back());
  }
  void onBeginObject(std::size_t) { open_.push_back(scalar(JsonValue::Kind::Object)); }
  void onBeginArray() { open_.push_back(scalar(JsonValue::Kind::Array)); }
  void onEndObject() { close(); }
  void onEndArray() { close(); }

  JsonValue& root() { return root_; }

 private:
  static JsonValue scalar(JsonValue::Kind kind) {
    JsonValue value;
    value.kind = kind;
    return value;
  }

  void close() {
    JsonValue value = std::move(open_.back());
    // Popped before add runs, which takes the top of the stack as the parent.
    open_.pop_back();
    if (sortObjects_ && value.kind == JsonValue::Kind::Object) sortMembers(value);
    add(std::move(value));
  }

  void add(JsonValue&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return;
    }
    JsonValue& parent = open_.back();
    if (parent.kind == JsonValue::Kind::Array) {
      parent.elements.push_back(std::move(value));
    } else {
      parent.members.emplace_back(std::move(keys_.back()), std::move(value));
      keys_.pop_back();
    }
  }

  const bool sortObjects_;
  std::vector<JsonValue> open_;
  std::vector<std::string> keys_;
  JsonValue root_;
};

template <bool Tolerant>
bool parseWith(std::string_view body, bool sortObjects, JsonValue& out) {
  ValueBuilder<Tolerant> builder(sortObjects);
  // On failure out keeps its old value.
  if (!json::readJson(body, builder)) return false;
  out = std::move(builder.root());
  return true;
}

}  // namespace

JsonValue::~JsonValue() {
  // Ends the work for leaves and for nodes emptied below, with no vector set up.
  if (elements.empty() && members.empty()) return;
  std::vector<JsonValue> pending;
  detachChildren(*this, pending);
  while (!pending.empty()) {
    // Moved out first, since detachChildren grows the vector that held it.
    JsonValue node = std::move(pending.back());
    pending.pop_back();
    detachChildren(node, pending);
  }  // every node dies childless, so no destructor ever nests in another
}

JsonValue::JsonValue(const JsonValue& other)
    : kind(other.kind), number(other.number), text(other.text) {
  // Each copy gets its children's slots at once, so the pointers kept on the
  // stack stay valid while deeper levels are filled in.
  std::vector<std::pair<const JsonValue*, JsonValue*>> pending{{&other, this}};
  while (!pending.empty()) {
    // A copy of the pair, as the pushes below may move the vector's storage.
    const auto [from, to] = pending.back();
    pending.pop_back();
    to->elements.resize(from->elements.size());
    for (std::size_t i = 0; i < from->elements.size(); ++i) {
      // Plain assignment would copy the child's whole subtree here and recurse level by level.
      to->elements[i].copyScalar(from->elements[i]);
      pending.emplace_back(&from->elements[i], &to->elements[i]);
    }
    to->members.resize(from->members.size());
    for (std::size_t i = 0; i < from->members.size(); ++i) {
      to->members[i].first = from->members[i].first;
      to->members[i].second.copyScalar(from->members[i].second);
      pending.emplace_back(&from->members[i].second, &to->members[i].second);
    }
  }
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  // The copy is complete before the old tree goes, so other may be a part of this value, and a
  // copy that throws changes nothing.
  if (this != &other) *this = JsonValue(other);
  return *this;
}

void JsonValue::copyScalar(const JsonValue& other) {
  kind = other.kind;
  number = other.number;
  text = other.text;
}

const JsonValue* JsonValue::find(std::string_view key) const {
  // The binary search holds only for members sorted by key.
  const auto it = std::lower_bound(
      members.begin(), members.end(), key,
      [](const auto& member, std::string_view k) { return std::string_view(member.first) < k; });
  return it != members.end() && it->first == key ? &it->second : nullptr;
}

bool parseJson(std::string_view body, JsonValue& out) {
  return parseWith<false>(body, true, out);
}

bool parseJsonInBodyOrder(std::string_view body, JsonValue& out) {
  // Repeated keys stay, and 1e999 reads as null; sortObjects must run before find is used.
  return parseWith<true>(body, false, out);
}

void sortObjects(JsonValue& value) {
  std::vector<JsonValue*> pending{&value};
  while (!pending.empty()) {
    JsonValue* const node = pending.back();
    pending.pop_back();
    // Sorted before pointers to the members are taken: sorting moves members and drops repeated
    // ones, which would leave such pointers stale.
    if (node->kind == JsonValue::Kind::Object) sortMembers(*node);
    for (JsonValue& element : node->elements) pending.push_back(&element);
    for (auto& member : node->members) pending.push_back(&member.second);
  }
}

}  // namespace viravi::json::tree
