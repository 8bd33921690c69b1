# Sources left out of their target's unity batches, compiled on their own: what a batch would carry
# from them into the sources after it cannot be seen by a scan of names (macros of a system header).
# Sources whose file-local names clash with a neighbour's are kept apart by lanes instead
# (cmake/KdUnityLanes.cmake).

# Xlib's macros (None, Bool, KeyPress ...) must not reach the sources batched after it.
kd_unity_exclude(record/ui
  stop_key.cpp
)
