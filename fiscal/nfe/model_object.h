#pragma once
// Assign for the plain groups of the NF-e model: every member is a value or an owning list, so
// copying the object is the deep copy.

namespace fiscal {

template <typename Derived>
class ModelObject {
 public:
  // Makes this object a copy of `source` that shares nothing with it.
  void Assign(const Derived& source) { static_cast<Derived&>(*this) = source; }
};

}  // namespace fiscal
