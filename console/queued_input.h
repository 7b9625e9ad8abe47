// While an action blocks in a call, the window handles no events; the clicks
// and keys made meanwhile wait in the queue. Replayed once the call returns,
// three impatient clicks on a send button would send three times; so they
// are dropped instead.
#pragma once

// Delivers every event waiting in the queue, except user input (mouse
// buttons, wheel, keys, text from an input method, touch and tablet), which
// is dropped. Pointer moves stay, so hover states keep up with the pointer.
void dropQueuedInput();
