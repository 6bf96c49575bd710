#pragma once

// A colour scheme. Every scheme-dependent token has exactly two variants: dark, and light for everything else.
enum class VantreScheme { light, dark };

constexpr VantreScheme vantreScheme(bool dark)
{
    return dark ? VantreScheme::dark : VantreScheme::light;
}
