// TComponent: ownership, names and removal notifications.
#include "rtl/Component.h"

#include <algorithm>
#include <cctype>

#include "rtl/Exception.h"

// Compares byte by byte as unsigned values, so bytes above 127 sort after ASCII. When one text is
// the start of the other, the shorter sorts first: "Edit1" against "edit10" agrees for five bytes
// and gives -1.
int CompareText(const std::string& a, const std::string& b) {
    // ASCII only, and without the locale: names compare the same everywhere.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = lower(static_cast<unsigned char>(a[i])), y = lower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool SameText(const std::string& a, const std::string& b) { return a.size() == b.size() && CompareText(a, b) == 0; }

namespace {
// Accepts a letter or underscore, then letters, digits or underscores: "_a1" passes, "1a" does
// not. The unsigned char parameters matter, as std::isalpha and std::isdigit are undefined for
// negative values other than EOF.
bool IsIdentifier(const std::string& s) {
    if (s.empty()) return false;
    auto head = [](unsigned char c) { return std::isalpha(c) || c == '_'; };
    if (!head(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [&](unsigned char c) { return head(c) || std::isdigit(c); });
}
}  // namespace

// The owner lists the component before any derived constructor has run. If one of those raises,
// this class's destructor still runs and takes it off the list again.
TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

namespace {
// Removes one `item` from `list`, looking from the back: components go newest
// first, so the one to remove is nearly always the last.
void EraseOne(std::vector<TComponent*>& list, const TComponent* item) {
    for (std::size_t i = list.size(); i-- > 0;)
        if (list[i] == item) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}
}  // namespace

// The order matters: NotifyRemoval reaches the siblings through owner_, which RemoveComponent
// clears. Derived parts are already gone here, so virtual calls on this object end in TComponent's
// own versions.
TComponent::~TComponent() noexcept(false) {
    NotifyRemoval();
    DestroyComponents();
    if (owner_) owner_->RemoveComponent(this);
}

void* TComponent::operator new(std::size_t size) { return ::operator new(size); }
void TComponent::operator delete(void* block) { ::operator delete(block); }

void TComponent::operator delete(TComponent* p, std::destroying_delete_t) noexcept(false) {
    // A destroying delete is entered before the destructor, so this virtual call still reaches the
    // overrides of the derived class.
    p->CheckCanDestroy();  // raises before anything is touched
    Release(p);
}

void TComponent::Release(TComponent* component) {
    // Must be taken before the destructor runs, since dynamic_cast needs a live object. With
    // several bases the block may start at another address than the TComponent part.
    void* block = dynamic_cast<void*>(component);  // the whole object, as new allocated it
    component->~TComponent();
    ::operator delete(block);
}

// Recurses through the whole ownership tree; the first refusal leaves as an exception and ends the
// walk.
void TComponent::CheckCanDestroy() const {
    for (const TComponent* c : components_) c->CheckCanDestroy();
}

void TComponent::DestroyComponents() {
    // Restored rather than cleared, so a nested call does not switch off the flag for the outer
    // one.
    const bool was = destroying_;
    destroying_ = true;
    // Newest first, so a component never outlives what was created before it.
    while (!components_.empty()) Release(components_.back());  // its destructor removes it from components_
    destroying_ = was;
}

void TComponent::NotifyRemoval() {
    std::vector<TComponent*> watchers;
    watchers.swap(freeNotifies_);
    for (TComponent* w : watchers) {
        EraseOne(w->freeNotifies_, this);
        w->Notification(this, TOperation::opRemove);
    }
    if (owner_ && !owner_->destroying_) {
        // By index, without a copy of the list (this runs in a destructor,
        // which allocates nothing): a notification may destroy or create
        // siblings, and only then is the place of the one just told looked
        // up again (from the start, if it went). A sibling told twice drops
        // its references twice; none is missed.
        const auto& siblings = owner_->components_;
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            TComponent* s = siblings[i];
            if (s == this) continue;
            const std::uint64_t generation = owner_->generation_;
            s->Notification(this, TOperation::opRemove);
            if (owner_->generation_ != generation) {
                const auto at = std::find(siblings.begin(), siblings.end(), s);
                i = at != siblings.end() ? static_cast<std::size_t>(at - siblings.begin())
                                         : static_cast<std::size_t>(-1);
            }
        }
    }
}

void TComponent::SetName(const std::string& name) {
    if (SameText(name, name_) && name == name_) return;
    if (!name.empty() && !IsIdentifier(name))
        throw Exception(QuotedText(name) + " is not a valid component name");
    // An empty name is exempt, so siblings may be unnamed together. The test against `this` lets a
    // component change only the case of its name, "edit1" to "Edit1", where the search finds the
    // component itself.
    if (owner_ && !name.empty()) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this) throw Exception("A component named " + name + " already exists");
    }
    name_ = name;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return components_[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    // Without this, an empty name would match the first unnamed component.
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->name_, name)) return c;
    return nullptr;
}

// Records the link on both sides, so whichever of the two is destroyed first can remove itself
// from the other's list. Each side is checked for duplicates, so repeated calls add nothing and
// one RemoveFreeNotification undoes them.
void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent) == freeNotifies_.end())
        freeNotifies_.push_back(AComponent);
    auto& theirs = AComponent->freeNotifies_;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent) return;
    EraseOne(freeNotifies_, AComponent);
    EraseOne(AComponent->freeNotifies_, this);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::InsertComponent(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
    ++generation_;
}

// Only unlinks, without freeing. The counter must change here and in InsertComponent, as
// NotifyRemoval relies on it to notice a changed list.
void TComponent::RemoveComponent(TComponent* component) {
    EraseOne(components_, component);
    component->owner_ = nullptr;
    ++generation_;
}
