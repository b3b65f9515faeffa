// A fresh object store for tests: the registry tables, the core classes and the
// keyword dictionary class, with the error code cleared.
#pragma once

struct objdesc;

namespace tm_test {

// Resets the whole store: every registered class, class list and the id counter
// (the first id given afterwards is 2). The configuration cache, which lives in the
// store, is forgotten first, and the cleanups below run before that.
void reset_object_store();

// Adds a routine that frees what a layer above the core keeps in the store across
// tests (tables loaded once, their indexes). reset_object_store runs these, last added
// first, so that objects of an earlier test are freed rather than lost with the store
// they were listed in: the test programs run many tests in one process.
void add_store_cleanup(void (*cleanup)());

// The run-time class of a test's own descriptor in the current store: the class it was
// given earlier, or a new one the first time. A fixture that registers its class at each
// set-up, over a store that lives on from test to test, would otherwise take a new slot
// every time and run out of the store's run-time classes after some hundred tests; 0
// (and a line on stderr) when the store has no slot left.
int user_class_of(const objdesc* desc);

}  // namespace tm_test
