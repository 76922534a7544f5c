# What examples/projectile.zelk prints, computed the same way with
# Python's floats.
x, y, vx, vy = 0.0, 0.0, 14.0, 14.0
dt = 0.01
steps = 0
highest = 0.0
while y >= 0.0:
    speed = (vx * vx + vy * vy) ** 0.5
    vx -= 0.02 * speed * vx * dt
    vy -= (9.81 + 0.02 * speed * vy) * dt
    x += vx * dt
    y += vy * dt
    steps += 1
    highest = max(highest, y)
    if steps % 50 == 0:
        print("t =", float(steps) * dt, "x =", round(x, 6), "y =", round(y, 6))
print("landed after", steps, "steps at x =", round(x, 6), "speed", round((vx * vx + vy * vy) ** 0.5, 6))
print("highest point:", round(highest, 6))
