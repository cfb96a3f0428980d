#pragma once

#include <string>

class CZarnokModel;

namespace zarnok::document {

// The model document as JSON: content root and every retained mesh with all decoded values.
std::string ModelToJson(const CZarnokModel& model);

}  // namespace zarnok::document
