// Where the bound classes' objects hold matrix headers (kx::Headers<T>).
#pragma once
