"""Screenshots as pixels: what changed between two, and how well an item stands out from its panel."""


class Image:
    """An RGB image read from a binary PPM (P6), as `import` and `grim` can write them."""

    def __init__(self, data):
        parts = []
        pos = 0
        while len(parts) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            parts.append(data[pos:end])
            pos = end
        pos += 1
        self.width, self.height = int(parts[1]), int(parts[2])
        if parts[0] != b"P6" or int(parts[3]) != 255:
            raise ValueError("not an 8-bit binary PPM")
        self.pixels = data[pos:pos + self.width * self.height * 3]

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])


def luminance(rgb):
    def channel(c):
        c = c / 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def changed_boxes(before, after, region, threshold=40):
    """Boxes (x0, y0, x1, y1) of pixels that differ inside region, grouped by columns that touch."""
    x0, y0, x1, y1 = region
    columns = {}
    for y in range(max(0, y0), min(after.height, y1)):
        for x in range(max(0, x0), min(after.width, x1)):
            a, b = before.at(x, y), after.at(x, y)
            if sum(abs(p - q) for p, q in zip(a, b)) > threshold:
                lo, hi = columns.get(x, (y, y))
                columns[x] = (min(lo, y), max(hi, y))
    boxes = []
    for x in sorted(columns):
        lo, hi = columns[x]
        if boxes and x - boxes[-1][2] <= 8:
            b = boxes[-1]
            boxes[-1] = [b[0], min(b[1], lo), x, max(b[3], hi)]
        else:
            boxes.append([x, lo, x, hi])
    return [tuple(b) for b in boxes]


def item_contrast(image, box):
    """The panel's colour around the item and the contrast of the item's strongest ink against it."""
    x0, y0, x1, y1 = box
    counts = {}
    for x in range(max(0, x0 - 2), min(image.width, x1 + 3)):
        for y in (max(0, y0 - 2), min(image.height - 1, y1 + 2)):
            counts[image.at(x, y)] = counts.get(image.at(x, y), 0) + 1
    background = max(counts, key=counts.get)
    best = 1.0
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            best = max(best, contrast(image.at(x, y), background))
    return background, best

