// TObject and TComponent: the root of every platform object, and the
// ownership tree that ties every component of a window to that window.
//
// An owner destroys the components it owns when it is destroyed, newest
// first. A component being destroyed tells its owner's other components and
// every component that asked for it (FreeNotification), so references
// between components never dangle.
#pragma once

#include <string>
#include <vector>

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

enum class TOperation { opInsert, opRemove };

class TComponent : public TObject {
public:
    // Registers with `AOwner` (may be null), which then owns and destroys it.
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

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

protected:
    // Called with opRemove while `AComponent` is being destroyed; overrides
    // drop every reference they hold to it. Always call the base.
    virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void NotifyRemoval();

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;    // owned; deleted in ~TComponent
    std::vector<TComponent*> freeNotifies_;  // both ways: who watches us and whom we watch
};

// True when `a` and `b` are equal ignoring ASCII case (component names).
bool SameText(const std::string& a, const std::string& b);
