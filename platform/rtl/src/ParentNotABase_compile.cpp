// Compiled, not run, by the test registration_names_its_parent_by_type: a
// class registered with a parent that is not one of its bases does not
// compile, so a wrong parent is found where it is written.
#include "rtl/Classes.h"

struct TBase : TComponent {
    using TComponent::TComponent;
};
struct TUnrelated : TComponent {
    using TComponent::TComponent;
};
struct TChild : TBase {
    using TBase::TBase;
};

void RegisterWrongly() { RegisterClass<TChild, TUnrelated>("TChild", {}); }
