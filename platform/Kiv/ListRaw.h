// A list that runs through its members. It owns nothing and allocates nothing.
#pragma once

namespace Kiv {

template <class T>
class ListRaw;

/// The base of a `T` that can stand in one `ListRaw<T>` at a time. It leaves when it is destroyed.
template <class T>
class ListLink {
 public:
  ListLink() = default;
  ListLink(ListLink const&) = delete;
  ListLink& operator=(ListLink const&) = delete;
  ~ListLink() { unlink(); }

  bool linked() const { return next_ != this; }
  void unlink() {
    previous_->next_ = next_;
    next_->previous_ = previous_;
    previous_ = next_ = this;
  }

 private:
  friend class ListRaw<T>;
  void moveBehind(ListLink& other) {
    if (&other == this) return;
    unlink();
    previous_ = &other;
    next_ = other.next_;
    other.next_ = next_->previous_ = this;
  }

  ListLink* previous_ = this;
  ListLink* next_ = this;
};

template <class T>
class ListRaw {
 public:
  ListRaw() = default;
  ~ListRaw() {
    while (!empty()) ends_.next_->unlink();
  }

  bool empty() const { return !ends_.linked(); }
  /// Walks the list.
  unsigned size() const {
    unsigned count = 0;
    for (ListLink<T> const* at = ends_.next_; at != &ends_; at = at->next_) ++count;
    return count;
  }
  /// Null if the list is empty.
  T* front() const { return member(ends_.next_); }
  /// Null behind the last member.
  T* next(ListLink<T> const& link) const { return member(link.next_); }

  /// Both take the member out of whatever list it stood in.
  void pushFront(ListLink<T>& link) { link.moveBehind(ends_); }
  void pushBack(ListLink<T>& link) { link.moveBehind(*ends_.previous_); }

 private:
  // A link is never null, which the cast through a reference lets the compiler know.
  T* member(ListLink<T>* link) const { return link == &ends_ ? nullptr : &static_cast<T&>(*link); }

  ListLink<T> ends_;
};

}  // namespace Kiv
