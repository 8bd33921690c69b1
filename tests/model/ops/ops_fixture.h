#pragma once
// Small sequences built for the edit-operation tests.
