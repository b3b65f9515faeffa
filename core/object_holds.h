// Internal to the object store: the holds on objects of the hand-over classes that a
// thread has made and not yet handed over (object_holds.cpp). See "Threads" in
// core/object.h for the rule these serve.
//
// Every routine here except thread_holds runs under the class lists' lock, which the
// store (object_store.cpp) takes: the table of holds is read and written only there, so
// that entering, finding, walking and freeing see one state.
#pragma once

struct obj_t;

namespace obj_holds {

// This thread holds what it makes (it is inside an obj_hold). No lock needed.
bool thread_holds();
// A newly listed object of a hand-over class: held when this thread holds.
void note_listed(const obj_t* obj);
// Whether this thread may see the listed object: not held, or held by this thread, or
// by the thread whose objects it has been lent.
bool visible(const obj_t* obj);
// Objects of class `cls` that this thread may not see.
int hidden_in_class(int cls);
// The object leaves its class list: its hold, if any, ends. True when it was held.
bool forget(const obj_t* obj);
// Every hold of this thread ends: its objects are handed over.
void release_mine();
// No hold at all (the store is reset).
void clear();

}  // namespace obj_holds
