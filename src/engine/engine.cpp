#include "engine/engine.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/api.hpp"

namespace engine {

Engine::Engine(const GameData& data, const ObjectTable& table, Platform platform,
               EngineOptions options)
    : data_(data),
      table_(table),
      platform_(platform),
      options_(options),
      drawing_(platform_.renderer.active()) {
  const std::size_t n = table_.size();
  object_count_ = n;
  live_count_.assign(n, 0);
  by_object_.resize(n);
  collision_.assign(n * n, nullptr);
  collides_.assign(n * n, 0);
  collider_.assign(n, 0);
  alarm_events_.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const ObjectEvents& ev = table_[i];
    const int obj = static_cast<int>(i);
    if (ev.step)
      step_objects_.push_back(obj);
    for (int a = 0; a < kAlarmCount; ++a) {
      if (ev.alarm[static_cast<std::size_t>(a)]) {
        alarm_objects_[static_cast<std::size_t>(a)].push_back(obj);
        alarm_events_[i] |= 1u << a;
      }
    }
    if (alarm_events_[i] != 0)
      alarm_holders_.push_back(obj);
    // Key Press events are served for codes 8 to 255: the codes below 8 are the mouse buttons'
    // (and unused) in the virtual-key numbering, never a key of the keyboard, so an event bound
    // to one never runs and is left out here, once, rather than skipped at every press.
    for (const auto& [key, handler] : ev.key_press) {
      if (key >= kFirstKeyPressCode)
        key_handlers_.push_back({key, obj, handler});
    }
    for (const auto& [other, handler] : ev.collision) {
      if (other < 0 || static_cast<std::size_t>(other) >= n)
        throw std::invalid_argument("object table: " + ev.name + " collides with object " +
                                    std::to_string(other) + ", which does not exist");
      const auto j = static_cast<std::size_t>(other);
      collision_[i * n + j] = handler;
      collides_[i * n + j] = collides_[j * n + i] = 1;
      collider_[i] = collider_[j] = 1;
    }
  }
  std::vector<std::pair<int, int>> object_pairs;
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t q = p; q < n; ++q) {
      if (collides_[p * n + q])
        object_pairs.emplace_back(static_cast<int>(p), static_cast<int>(q));
    }
  }
  broad_phase_.set_object_pairs(std::move(object_pairs));
  // An instance holds its object's and its sprite's indices in 16 bits.
  if (n > static_cast<std::size_t>(INT16_MAX))
    throw std::invalid_argument("object table: more than " + std::to_string(INT16_MAX) +
                                " objects");
  if (data_.sprites.size() > static_cast<std::size_t>(INT16_MAX))
    throw std::invalid_argument("game data: more than " + std::to_string(INT16_MAX) + " sprites");
  for (const Sprite& s : data_.sprites) {
    masks_.push_back({static_cast<double>(s.mask.left - s.xorigin),
                      static_cast<double>(s.mask.top - s.yorigin),
                      static_cast<double>(s.mask.right - s.xorigin),
                      static_cast<double>(s.mask.bottom - s.yorigin)});
  }
  std::stable_sort(key_handlers_.begin(), key_handlers_.end(),
                   [](const KeyHandler& a, const KeyHandler& b) {
                     return a.key != b.key ? a.key < b.key : a.object < b.object;
                   });
  seed_source_.seed_with(options_.seeded ? options_.seed : entropy_seed());
  random_.seed_with(seed_source_.next_u64());
  room_ = data_.start_room;
}

void Engine::start() {
  if (started_)
    return;
  started_ = true;
  start_room();
}

void Engine::start_room() {
  room_width_ = room().width;
  room_height_ = room().height;
  instances_.clear();
  for (auto& list : by_object_)
    list.clear();
  any_destroyed_ = false;
  step_list_stale_ = colliders_stale_ = true;
  std::fill(live_count_.begin(), live_count_.end(), 0);
  for (const Layer& layer : room().layers) {
    for (const PlacedInstance& placed : layer.instances) {
      Instance& inst = create_instance(placed.object, placed.x, placed.y, layer.depth);
      inst.image_xscale = static_cast<float>(placed.image_xscale);
      inst.image_yscale = static_cast<float>(placed.image_yscale);
      const ObjectEvents& ev = table_[static_cast<std::size_t>(placed.object)];
      // Each placed instance runs PreCreate and Create before the next one is created.
      run_handler(ev.pre_create, inst, nullptr);
      if (!inst.destroyed)
        run_handler(ev.create, inst, nullptr);
    }
  }
}

Instance& Engine::create_instance(int object, double x, double y, double depth) {
  Instance& inst = instances_.emplace_back();
  inst.object = static_cast<std::int16_t>(object);
  const ObjectInfo& info = data_.objects[static_cast<std::size_t>(object)];
  inst.sprite = static_cast<std::int16_t>(info.sprite);
  inst.visible = info.visible;
  inst.x = static_cast<float>(x);
  inst.y = static_cast<float>(y);
  InstanceRest& rest = inst.rest();
  rest.id = next_id_++;
  rest.depth = depth;
  by_object_[static_cast<std::size_t>(object)].push_back(&inst);
  ++live_count_[static_cast<std::size_t>(object)];
  step_list_stale_ = colliders_stale_ = true;
  return inst;
}

void Engine::run_handler(Handler h, Instance& self, Instance* other) {
  if (h == nullptr)
    return;
  Ctx ctx(*this, self, other);
  h(ctx);
}

bool Engine::dispatch_object(int object, Handler h) {
  const std::vector<Instance*>& list = by_object_[static_cast<std::size_t>(object)];
  // Index loop: a handler may create instances, which land at the end and sit this phase out.
  for (std::size_t i = 0; i < list.size(); ++i) {
    Instance& inst = *list[i];
    if (inst.destroyed)
      continue;
    if (born_in_phase(inst))
      break;  // and so is every later one of the list
    run_handler(h, inst, nullptr);
    if (stopping())
      return false;
  }
  return true;
}

bool Engine::run_frame() {
  if (ended_)
    return false;
  wait_for_frame();
  return run_frame_now();
}

void Engine::wait_for_frame() {
  if (ended_)
    return;
  if (Vsync* vsync = platform_.window.vsync())
    wait_for_blank(*vsync);
  else
    pacer_.wait(platform_.clock, rate_);
}

void Engine::wait_for_blank(Vsync& vsync) {
  pacer_.wait(platform_.clock, vsync, rate_);
}

bool Engine::run_frame_now() {
  if (ended_)
    return false;
  if (!started_)
    start();
  ++frame_;

  // 1. The frame has begun (paced by wait_for_frame or by the platform); a full-screen change
  // asked for in the previous frame takes effect here.
  if (fullscreen_request_ >= 0) {
    platform_.window.set_fullscreen(fullscreen_request_ == 1);
    fullscreen_request_ = -1;
  }

  // 2. Keyboard sampling.
  platform_.input.poll(frame_, keyboard_);
  keyboard_.sample();
  if (platform_.input.quit_requested())
    change_ = Change::end;

  // 3-12. The event phases; a room change ends the frame after the phase that asked for it.
  // (Begin Step, mouse, other and End Step events: no object of the game has them.)
  if (!stopping())
    alarm_phase();
  if (!stopping())
    key_press_phase();
  if (!stopping())
    step_phase();
  if (!stopping())
    motion_phase();
  if (!stopping())
    collision_phase();
  if (!stopping() && drawing_)
    draw_phase();

  if (on_frame_end)
    on_frame_end(*this);
  sounds_started_.clear();
  compact();

  switch (change_) {
    case Change::none:
      return true;
    case Change::restart:
      change_ = Change::none;
      start_room();
      return true;
    case Change::end:
      ended_ = true;
      return false;
  }
  return true;
}

void Engine::alarm_phase() {
  begin_phase();
  // The alarms that run: those of an event some live instance has counting. Until a handler runs
  // nothing else changes, so an alarm nobody has set is passed over; once one has run, it may have
  // set any alarm, and every later one is served.
  unsigned running = 0;
  for (int obj : alarm_holders_) {
    const unsigned events = alarm_events_[static_cast<std::size_t>(obj)];
    for (const Instance* inst : by_object_[static_cast<std::size_t>(obj)]) {
      if (inst->destroyed || !inst->alarms_written)
        continue;  // every alarm of one that has written none is -1
      const Alarms& alarms = *instance_block::alarms_of(inst);
      for (unsigned left = events & ~running; left != 0; left &= left - 1) {
        const int a = std::countr_zero(left);
        if (alarms[static_cast<std::size_t>(a)] >= 0)
          running |= 1u << a;
      }
    }
  }
  if (running != 0)
    count_alarms(running);
}

void Engine::count_alarms(unsigned running) {
  bool handler_ran = false;
  for (int a = 0; a < kAlarmCount; ++a) {
    const auto ai = static_cast<std::size_t>(a);
    if (!handler_ran && (running >> a & 1u) == 0)
      continue;
    for (int obj : alarm_objects_[ai]) {
      const Handler h = table_[static_cast<std::size_t>(obj)].alarm[ai];
      const std::vector<Instance*>& list = by_object_[static_cast<std::size_t>(obj)];
      for (std::size_t i = 0; i < list.size(); ++i) {
        Instance& inst = *list[i];
        if (inst.destroyed)
          continue;
        if (born_in_phase(inst))
          break;  // and so is every later one of the list
        std::int32_t* const alarm = inst.counting_alarms();
        if (alarm == nullptr || alarm[ai] < 0)
          continue;
        if (--alarm[ai] == 0) {
          handler_ran = true;
          run_handler(h, inst, nullptr);
          if (stopping())
            return;
        }
      }
    }
  }
}

void Engine::key_press_phase() {
  if (!keyboard_.any_pressed())
    return;
  begin_phase();
  for (const KeyHandler& kh : key_handlers_) {
    if (!keyboard_.pressed(kh.key))
      continue;
    if (!dispatch_object(kh.object, kh.handler))
      return;
  }
}

DRIFTMARK_ALWAYS_INLINE void Engine::step_phase() {
  if (step_list_stale_) {
    step_list_stale_ = false;
    step_list_.clear();
    for (int obj : step_objects_) {
      const Handler h = table_[static_cast<std::size_t>(obj)].step;
      const std::vector<Instance*>& list = by_object_[static_cast<std::size_t>(obj)];
      // Until one is destroyed every instance in the lists is live: the instances themselves
      // are not read (in a big room, just after it starts, they are out of the caches).
      if (!any_destroyed_) {
        for (Instance* inst : list)
          step_list_.push_back({inst, h});
        continue;
      }
      for (Instance* inst : list) {
        if (!inst->destroyed)
          step_list_.push_back({inst, h});
      }
    }
  }
  // Instances created by a Step event are not in the list, and would sit the phase out anyway;
  // the list is made again at the next Step phase.
  if (step_list_.empty())
    return;
  Ctx ctx(*this, *step_list_.front().instance, nullptr);
  // A room change asked for by a handler ends the walk after that handler: request_restart and
  // request_end cut step_count_, so the walk tests no flag after every handler.
  const StepEntry* const entries = step_list_.data();
  step_count_ = step_list_.size();
  for (std::size_t i = 0; i < step_count_; ++i) {
    Instance& inst = *entries[i].instance;
    if (inst.destroyed)
      continue;
    ctx.rebind(inst);
    entries[i].handler(ctx);
  }
}

// Called only with a renderer that is active.
void Engine::draw_phase() {
  Renderer& r = platform_.renderer;
  const Room& rm = room();
  Colour background = 0xC0C0C0;
  for (const Layer& layer : rm.layers) {
    if (layer.colour)
      background = *layer.colour;
  }
  r.begin_frame(rm.width, rm.height, background);
  std::vector<Instance*>& order = draw_order_;
  order.clear();
  instances_.for_each([&order](Instance& inst) {
    if (!inst.destroyed)
      order.push_back(&inst);
  });
  // Back to front: larger depth first; equal depths in creation order.
  std::stable_sort(order.begin(), order.end(), [](const Instance* a, const Instance* b) {
    return a->rest().depth > b->rest().depth;
  });
  for (Instance* inst : order) {
    if (inst->destroyed || !inst->visible)
      continue;
    const ObjectEvents& ev = table_[static_cast<std::size_t>(inst->object)];
    if (ev.draw) {
      run_handler(ev.draw, *inst, nullptr);
    } else if (inst->sprite >= 0) {
      r.draw_sprite(data_.sprites[static_cast<std::size_t>(inst->sprite)], inst->x, inst->y,
                    inst->image_xscale, inst->image_yscale, inst->rest().image_blend);
    }
  }
  r.end_frame();
}

void Engine::compact() {
  if (!any_destroyed_)
    return;
  any_destroyed_ = false;
  step_list_stale_ = colliders_stale_ = true;
  instances_.erase_destroyed();
  // Erasing moved instances within the store: the lists point afresh.
  for (auto& list : by_object_)
    list.clear();
  instances_.for_each([this](Instance& inst) {
    by_object_[static_cast<std::size_t>(inst.object)].push_back(&inst);
  });
}

std::vector<const Instance*> Engine::live_instances() const {
  std::vector<const Instance*> live;
  for (const auto& list : by_object_) {
    for (const Instance* inst : list) {
      if (!inst->destroyed)
        live.push_back(inst);
    }
  }
  return live;
}

void Engine::request_restart() {
  if (change_ == Change::none)
    change_ = Change::restart;
  step_count_ = 0;
}

void Engine::request_end() {
  change_ = Change::end;
  step_count_ = 0;
}

}  // namespace engine
