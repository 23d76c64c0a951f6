// An armed failure of the heap for the robustness tests: the nth allocation through the global operator
// new (any of its forms) made by the calling thread from now on fails once, as an exhausted heap would;
// or every kth allocation made by the other threads (a merge's workers) fails.
// The replacement operators are defined in heap_failure.cpp, linked into the test program only, so the
// library's allocations reach them too.
//
//   ArmHeapFailure(3);
//   try { merger.Merge(destination); } catch (const std::bad_alloc&) { ... }
//   const bool struck = DisarmHeapFailure();
#ifndef QUIL_TESTS_ROBUSTNESS_HEAP_FAILURE_H
#define QUIL_TESTS_ROBUSTNESS_HEAP_FAILURE_H

// Arms the failure of the calling thread's nth allocation from now on; 0 disarms.
void ArmHeapFailure(unsigned nth);

// Disarms, and tells whether the armed allocation failed since it was armed.
bool DisarmHeapFailure();

// Arms the failure of every kth allocation made by any thread but the calling one, all of them counted
// together, from now on; 0 disarms. The calling thread's own allocations are not counted.
void ArmOtherThreadsHeapFailures(unsigned every);

// Disarms, and tells how many allocations of the other threads failed since they were armed.
unsigned DisarmOtherThreadsHeapFailures();

// Suspends the calling thread's armed failure while it lives: its allocations are not counted.
class CHeapFailurePause {
public:
    CHeapFailurePause();
    ~CHeapFailurePause();
    CHeapFailurePause(const CHeapFailurePause&) = delete;
    CHeapFailurePause& operator=(const CHeapFailurePause&) = delete;

private:
    unsigned m_remaining;
};

#endif  // QUIL_TESTS_ROBUSTNESS_HEAP_FAILURE_H
