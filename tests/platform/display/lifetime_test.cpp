// Ownership, removal and listener lifetime of display objects.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/display/fixture.h"
#include "platform/log.h"

namespace platform {
namespace {

using display::newGroup;
using display::newRect;
using Lifetime = testing::RuntimeTest;

// Builds an event with only its kind set, so its other fields keep the defaults of Event. Callers
// store the result in a named local, because listeners take the event by non-const reference.
Event ofKind(EventKind kind) {
    Event e;
    e.kind = kind;
    return e;
}

TEST_F(Lifetime, RemoveSelfIsIdempotentAndFinalizesOnce) {
    auto g = newGroup();
    auto r = newRect(g, 0, 0, 10, 10);
    int finals = 0;
    r->addEventListener(EventKind::Finalize, [&](Event&) {
        ++finals;
        return false;
    });
    // The first call does the removal and reports true. The second finds the object already
    // removed, reports false and runs no listener again, which is why finals stays at 1.
    EXPECT_TRUE(r->removeSelf());
    EXPECT_FALSE(r->removeSelf());
    EXPECT_TRUE(r->isRemoved());
    EXPECT_EQ(finals, 1);
    EXPECT_EQ(g->numChildren(), 0u);
    EXPECT_EQ(r->parent(), nullptr);
}

TEST_F(Lifetime, SubtreeIsRemovedBeforeFinalizeAndChildrenFinalizeFirst) {
    auto outer = newGroup();
    auto inner = newGroup(outer);
    auto leaf = newRect(inner, 0, 0, 1, 1);
    auto sibling = newRect(outer, 0, 0, 1, 1);
    std::vector<std::string> order;
    bool allRemovedAtFirstFinalize = false;
    // A factory for listeners that record their own name. The name is captured by copy, because
    // the parameter refers to a temporary string that is gone long before any finalize runs; the
    // other captures are locals of the test and outlive the removal.
    auto note = [&](const std::string& n) {
        return [&, n](Event& e) {
            // The list is empty only when the first listener runs, so the flag is a snapshot of
            // that moment. It becomes true only if all four objects are already marked removed
            // before any user code sees one of them.
            if (order.empty())
                allRemovedAtFirstFinalize =
                    outer->isRemoved() && inner->isRemoved() && leaf->isRemoved() && sibling->isRemoved();
            EXPECT_EQ(e.kind, EventKind::Finalize);
            order.push_back(n);
            return false;
        };
    };
    outer->addEventListener(EventKind::Finalize, note("outer"));
    inner->addEventListener(EventKind::Finalize, note("inner"));
    leaf->addEventListener(EventKind::Finalize, note("leaf"));
    sibling->addEventListener(EventKind::Finalize, note("sibling"));

    EXPECT_TRUE(outer->removeSelf());
    // Children come before their parent, and siblings in insertion order: outer's first child is
    // inner, whose child leaf goes first, then inner itself, then sibling, and outer last.
    EXPECT_EQ(order, (std::vector<std::string>{"leaf", "inner", "sibling", "outer"}));
    EXPECT_TRUE(allRemovedAtFirstFinalize);
    EXPECT_EQ(outer->numChildren(), 0u);
    // Objects deep in the tree lose their parent link too, not just the one removeSelf was called
    // on.
    EXPECT_EQ(leaf->parent(), nullptr);
    // Removing a child of an already removed tree is harmless and reports false.
    EXPECT_FALSE(leaf->removeSelf());
}

TEST_F(Lifetime, RemovedObjectsListenersNeverFire) {
    auto r = newRect(nullptr, 0, 0, 10, 10);
    int calls = 0;
    r->addEventListener(EventKind::Custom, [&](Event&) {
        ++calls;
        return true;
    });
    r->removeSelf();
    Event e = ofKind(EventKind::Custom);
    EXPECT_FALSE(r->dispatchEvent(e));
    EXPECT_FALSE(r->dispatchToFirst(e));
    EXPECT_FALSE(r->hasEventListener(EventKind::Custom));
    // Registering on a removed object is refused with a false id. The dispatch after it proves
    // that nothing was stored despite the refusal, since calls would otherwise rise.
    EXPECT_FALSE(r->addEventListener(EventKind::Custom, [&](Event&) {
        ++calls;
        return true;
    }));
    EXPECT_FALSE(r->dispatchEvent(e));
    EXPECT_EQ(calls, 0);
}

TEST_F(Lifetime, RemovalDropsListenersAndBreaksCaptureCycles) {
    std::weak_ptr<RectObject> weak;
    {
        auto r = newRect(nullptr, 0, 0, 10, 10);
        // The object owns the listener and the listener owns the object, so reference counting
        // alone would never free the pair. Only removeSelf dropping the listener breaks the loop.
        r->addEventListener(EventKind::Touch, [r](Event&) { return r->alpha > 0; });  // owns itself
        weak = r;
        r->removeSelf();
    }
    // By now the local pointer is out of scope and the stage has let go, so any remaining owner
    // would have to be the captured copy.
    EXPECT_TRUE(weak.expired());
}

TEST_F(Lifetime, ObjectRemovedInsideItsOwnListener) {
    std::weak_ptr<RectObject> weak;
    int later = 0;
    {
        auto r = newRect(nullptr, 0, 0, 10, 10);
        weak = r;
        // Captures the weak pointer so that the listener is not itself an owner; a shared capture
        // would blur what keeps the object alive here.
        r->addEventListener(EventKind::Custom, [weak](Event&) {
            auto self = weak.lock();
            EXPECT_TRUE(self->removeSelf());
            EXPECT_FALSE(self->removeSelf());
            return false;
        });
        // Registered after the removing listener and so next in line. It stays uncalled, which
        // shows that removal in the middle of a dispatch ends the run for the remaining listeners.
        r->addEventListener(EventKind::Custom, [&](Event&) {
            ++later;
            return false;
        });
    }
    // Only the stage holds the rectangle; the dispatch keeps it alive until it returns.
    Event e = ofKind(EventKind::Custom);
    // The pointer returned by lock() is a temporary that lives until the end of this statement, so
    // expiry can only be checked in a later one.
    EXPECT_FALSE(weak.lock()->dispatchEvent(e));
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(weak.expired());
}

TEST_F(Lifetime, ListenerChangesDuringDispatchTakeEffectAfterIt) {
    auto r = newRect(nullptr, 0, 0, 10, 10);
    std::vector<std::string> calls;
    // Both ids are declared up front because the first listener captures them by reference; second
    // gets its value only after that listener is registered, but before any dispatch.
    ListenerId second = 0, self = 0;
    self = r->addEventListener(EventKind::Custom, [&](Event&) {
        calls.push_back("first");
        EXPECT_TRUE(r->removeEventListener(EventKind::Custom, second));
        EXPECT_TRUE(r->removeEventListener(EventKind::Custom, self));  // removing the running one is fine
        // Runs once only, since the surrounding listener has just removed itself; otherwise each
        // dispatch would add one more.
        r->addEventListener(EventKind::Custom, [&](Event&) {
            calls.push_back("added");
            return false;
        });
        return false;
    });
    second = r->addEventListener(EventKind::Custom, [&](Event&) {
        calls.push_back("second");
        return false;
    });
    r->addEventListener(EventKind::Custom, [&](Event&) {
        calls.push_back("third");
        return false;
    });

    Event e = ofKind(EventKind::Custom);
    r->dispatchEvent(e);
    // A removal counts at once for a listener not yet reached, so "second" is skipped, while an
    // addition waits for the next dispatch, so "added" is absent. "third" still runs although
    // entries before it were removed.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    calls.clear();
    r->dispatchEvent(e);
    // The new listener went to the end of the list, behind "third".
    EXPECT_EQ(calls, (std::vector<std::string>{"third", "added"}));
    EXPECT_FALSE(r->removeEventListener(EventKind::Custom, second));
}

TEST_F(Lifetime, DispatchStopsAtTrueAndDispatchToFirstCallsOne) {
    auto r = newRect(nullptr, 0, 0, 10, 10);
    std::vector<int> calls;
    r->addEventListener(EventKind::Custom, [&](Event&) {
        calls.push_back(1);
        return false;
    });
    // Sits between the Custom listeners to show that dispatch filters by kind: 9 never turns up in
    // calls, and its true result does not stop a Custom event.
    r->addEventListener(EventKind::Key, [&](Event&) {
        calls.push_back(9);
        return true;
    });
    r->addEventListener(EventKind::Custom, [&](Event&) {
        calls.push_back(2);
        return true;
    });
    r->addEventListener(EventKind::Custom, [&](Event&) {
        calls.push_back(3);
        return false;
    });
    Event e = ofKind(EventKind::Custom);
    // Listener 1 returns false, so the dispatch goes on; listener 2 returns true, which stops it
    // and becomes the result, leaving 3 uncalled.
    EXPECT_TRUE(r->dispatchEvent(e));
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    calls.clear();
    // Only the first matching listener is asked, and its false is the result even though the next
    // one would have said true.
    EXPECT_FALSE(r->dispatchToFirst(e));
    EXPECT_EQ(calls, (std::vector<int>{1}));
    // The result is the number of listeners dropped for that kind; the Key listener is not counted
    // and stays.
    EXPECT_EQ(r->removeEventListeners(EventKind::Custom), 3);
    EXPECT_FALSE(r->hasEventListener(EventKind::Custom));
    EXPECT_TRUE(r->hasEventListener(EventKind::Key));
    EXPECT_EQ(r->removeEventListeners(EventKind::Custom), 0);
}

TEST_F(Lifetime, ThrowingFinalizeListenerDoesNotStopRemoval) {
    LogCapture log;
    auto g = newGroup();
    auto a = newRect(g, 0, 0, 1, 1);
    auto b = newRect(g, 0, 0, 1, 1);
    bool bFinalized = false;
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit a listener returning bool.
    a->addEventListener(EventKind::Finalize, [](Event&) -> bool { throw std::runtime_error("boom"); });
    b->addEventListener(EventKind::Finalize, [&](Event&) {
        bFinalized = true;
        return false;
    });
    // The throwing child is finalized before b, as it was inserted first, so bFinalized shows that
    // the walk carries on past the exception. Its text ends up in the log once instead of reaching
    // the caller.
    EXPECT_NO_THROW(g->removeSelf());
    EXPECT_TRUE(bFinalized);
    EXPECT_TRUE(a->isRemoved());
    EXPECT_EQ(log.count("boom"), 1);
}

TEST_F(Lifetime, FinalizeListenerMayRemoveOthers) {
    auto a = newRect(nullptr, 0, 0, 1, 1);
    auto b = newRect(nullptr, 0, 0, 1, 1);
    int bFinals = 0;
    a->addEventListener(EventKind::Finalize, [&](Event&) {
        // The object is already marked removed when its own finalize listener runs, so a nested
        // call returns false and cannot recurse.
        EXPECT_FALSE(a->removeSelf());
        // Removing an unrelated object here runs that object's finalize inside this one, and still
        // exactly once.
        EXPECT_TRUE(b->removeSelf());
        return false;
    });
    b->addEventListener(EventKind::Finalize, [&](Event&) {
        ++bFinals;
        return false;
    });
    a->removeSelf();
    EXPECT_TRUE(b->isRemoved());
    EXPECT_EQ(bFinals, 1);
}

TEST_F(Lifetime, InsertMovesBetweenGroupsAndWithinOne) {
    auto g1 = newGroup();
    auto g2 = newGroup();
    auto a = newRect(g1, 0, 0, 1, 1);
    auto b = newRect(g1, 0, 0, 1, 1);
    auto c = newRect(g1, 0, 0, 1, 1);

    // Inserting takes the object out of its former group first, so it is never a child of two.
    // That leaves g1 with b, c.
    g2->insert(a);
    EXPECT_EQ(g1->numChildren(), 2u);
    EXPECT_EQ(a->parent(), g2.get());
    EXPECT_EQ(g2->indexOf(a.get()), 0u);
    EXPECT_FALSE(g1->indexOf(a.get()).has_value());

    g1->insert(b);  // already there: moves on top
    EXPECT_EQ(g1->child(0), c);
    EXPECT_EQ(g1->child(1), b);

    // Index 0 is the back. The order was c, b and becomes b, c, and the next insert makes it b, c,
    // a.
    g1->insert(0, b);
    EXPECT_EQ(g1->child(0), b);
    g1->insert(99, a);  // an index past the end means on top
    EXPECT_EQ(g1->child(2), a);
    EXPECT_EQ(g2->numChildren(), 0u);

    // Gives a, b, c; toFront then restores b, c, a. Asking for a child past the end yields null
    // rather than failing.
    a->toBack();
    EXPECT_EQ(g1->child(0), a);
    a->toFront();
    EXPECT_EQ(g1->child(2), a);
    EXPECT_EQ(g1->child(3), nullptr);

    // Unlike removeSelf, detach only unlinks: the object is not marked removed and can be inserted
    // again. A second detach finds no such child and returns false.
    EXPECT_TRUE(g1->detach(a));
    EXPECT_FALSE(g1->detach(a));
    EXPECT_FALSE(a->isRemoved());
    EXPECT_EQ(a->parent(), nullptr);
    a->toFront();  // no parent: nothing happens
    g2->insert(a);
    EXPECT_EQ(a->parentPtr(), g2);
}

TEST_F(Lifetime, TreeChangesBumpContentVersion) {
    auto g = newGroup();
    auto v0 = g->contentVersion();
    auto r = newRect(g, 0, 0, 1, 1);
    EXPECT_GT(g->contentVersion(), v0);
    auto v1 = g->contentVersion();
    r->removeSelf();
    // Adding and then removing leaves the group empty as at the start, yet the version keeps
    // rising, so a cached copy can be told apart by the number alone.
    EXPECT_GT(g->contentVersion(), v1);
}

TEST_F(Lifetime, BadInsertions) {
    auto outer = newGroup();
    auto inner = newGroup(outer);
    // Either insertion would make a group its own ancestor. The throw comes before any change, so
    // inner keeps its place under outer.
    EXPECT_THROW(inner->insert(outer), std::logic_error);
    EXPECT_THROW(outer->insert(outer), std::logic_error);
    EXPECT_EQ(inner->parent(), outer.get());

    auto gone = newRect(nullptr, 0, 0, 1, 1);
    gone->removeSelf();
    outer->insert(gone);  // a removed object does not come back
    EXPECT_EQ(gone->parent(), nullptr);
    outer->insert(nullptr);
    // The one child is inner; the removed rectangle and the null pointer were both ignored without
    // a throw.
    EXPECT_EQ(outer->numChildren(), 1u);

    auto r = newRect(nullptr, 0, 0, 1, 1);
    inner->removeSelf();
    inner->insert(r);  // nor does anything go into a removed group
    // A refused insertion must not unlink the object first: the rectangle stays on the stage,
    // where creation with no parent put it.
    EXPECT_EQ(r->parent(), stage().get());
}

TEST_F(Lifetime, ParentLinkIsWeak) {
    std::shared_ptr<RectObject> child;
    std::weak_ptr<Group> weakGroup;
    {
        auto g = newGroup();
        child = newRect(g, 0, 0, 1, 1);
        weakGroup = g;
        // The stage holds a new group, so without this the group would outlive the scope and the
        // weak pointer would not expire.
        stage()->detach(g);
    }
    EXPECT_TRUE(weakGroup.expired());
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(child->parentPtr(), nullptr);
    EXPECT_TRUE(child->removeSelf());  // a parentless object can still be removed
}

TEST_F(Lifetime, FindByNameSearchesDepthFirst) {
    auto g = newGroup();
    auto inner = newGroup(g);
    auto deep = newRect(inner, 0, 0, 1, 1);
    deep->name = "target";
    // A direct child of g, but inserted after inner. A search level by level would return this
    // one, while depth first reaches the nested one earlier.
    auto later = newRect(g, 0, 0, 1, 1);
    later->name = "target";
    EXPECT_EQ(g->findByName("target"), deep);
    EXPECT_EQ(rt().findByName("target"), deep);
    EXPECT_EQ(g->findByName("missing"), nullptr);
    deep->removeSelf();
    EXPECT_EQ(g->findByName("target"), later);
}

}  // namespace
}  // namespace platform
