// TObject and TComponent: the root of every platform object, and the
// ownership tree that ties every component of a window to that window.
//
// An owner destroys the components it owns when it is destroyed, newest
// first. A component being destroyed tells every component that asked for it
// (FreeNotification) and, unless its owner is going too, its owner's other
// components, so references between components never dangle. Destroying an
// owner with N components is therefore linear in N and their links, not N².
//
// `delete` on a component first asks it and everything it owns whether it may
// go now (CheckCanDestroy): a component that something is still reading (a
// table whose updates are being applied) refuses with an Exception and
// nothing is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    // May raise: `delete` on a component refuses through its destructor's
    // path (see TComponent), and a destructor that cannot raise would end
    // the program there instead.
    virtual ~TObject() noexcept(false) = default;
};

enum class TOperation { opInsert, opRemove };

class TComponent : public TObject {
public:
    // Registers with `AOwner` (may be null), which then owns and destroys it.
    explicit TComponent(TComponent* AOwner);
    ~TComponent() noexcept(false) override;

    // Raises what CheckCanDestroy raises and leaves `p` as it was; otherwise
    // destroys and frees it. `new` is the global one, named here with the
    // plain delete that frees a component whose constructor raised.
    // noexcept(false) here and on the destructors: a deallocation function
    // is implicitly noexcept, and a `delete` expression reaches this one
    // through the virtual destructor, so both must be allowed to raise for
    // the refusal to reach the caller's catch.
    void operator delete(TComponent* p, std::destroying_delete_t) noexcept(false);
    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    TComponent* Owner() const { return owner_; }

    const std::string& Name() const { return name_; }
    // Raises Exception when the name is not a valid identifier or another
    // component of the same owner already has it (names compare case-insensitively).
    void SetName(const std::string& name);

    // Owned components, in the order they were created.
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    // The owned component with that name (case-insensitive), or null.
    TComponent* FindComponent(const std::string& name) const;

    // Asks to be told (through Notification) when `AComponent` is destroyed,
    // also when it belongs to another owner.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);
    // Room for `count` more links of FreeNotification on this side: once
    // both sides have room, FreeNotification between them allocates
    // nothing and cannot fail. Raises std::bad_alloc, changing nothing.
    void ReserveFreeNotifications(std::size_t count) { freeNotifies_.reserve(freeNotifies_.size() + count); }

protected:
    // Called with opRemove while `AComponent` is being destroyed; overrides
    // drop every reference they hold to it. Always call the base. Components
    // that hold a reference to a sibling must ask for it (FreeNotification):
    // while their owner is being destroyed, only those are told.
    virtual void Notification(TComponent* AComponent, TOperation Operation);

    // Raises Exception when this component must not be destroyed now. The
    // base asks every owned component; overrides call it too.
    virtual void CheckCanDestroy() const;

    // Destroys every owned component, newest first, without asking them.
    // REQUIRES: none of them refuses (CheckCanDestroy), as in a destructor
    // that was reached through `delete`.
    void DestroyComponents();
    // Destroys and frees a component made with `new` without asking it; for
    // owners of objects they made themselves (a dataset's own fields).
    static void Release(TComponent* component);

private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void NotifyRemoval();

    TComponent* owner_ = nullptr;
    bool destroying_ = false;  // in DestroyComponents: siblings are not told of each other
    std::string name_;
    std::vector<TComponent*> components_;    // owned; deleted in ~TComponent
    std::uint64_t generation_ = 0;           // counts changes to components_
    std::vector<TComponent*> freeNotifies_;  // both ways: who watches us and whom we watch
};

// True when `a` and `b` are equal ignoring ASCII case (component names).
bool SameText(const std::string& a, const std::string& b);
// <0, 0 or >0 as `a` sorts before, with or after `b`, ignoring ASCII case.
int CompareText(const std::string& a, const std::string& b);
