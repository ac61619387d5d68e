-- The account tables of the pages and their access rules. Safe to run again; it would
-- apply unchanged to a hosted database that already has the roles and auth.uid().
--
-- Requests run as the role "authenticated" (a signed-in user, whose id is the "sub"
-- claim) or "anon"; row-level security limits every row to its owner.

do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
end
$$;

create schema if not exists auth;

-- The signed-in user's id from the request's claims; null for anonymous requests.
-- After a transaction-local set_config the setting reads as '' rather than null.
do $$
begin
  if not exists (
    select 1 from pg_proc p join pg_namespace n on n.oid = p.pronamespace
    where n.nspname = 'auth' and p.proname = 'uid'
  ) then
    create function auth.uid() returns uuid
      language sql stable
      as $f$
        select nullif(
          (nullif(current_setting('request.jwt.claims', true), '')::json) ->> 'sub', ''
        )::uuid
      $f$;
    grant usage on schema auth to anon, authenticated;
    grant execute on function auth.uid() to anon, authenticated;
  end if;
end
$$;

create table if not exists public.profiles (
  id uuid primary key,
  email text,
  first_name text,
  last_name text,
  full_name text,
  country text
);

create table if not exists public.carbon_savings (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null,
  date date not null,
  source text,
  co2_grams_saved double precision not null default 0,
  description text,
  created_at timestamptz not null default now()
);
create index if not exists carbon_savings_user_date on public.carbon_savings (user_id, date);
create index if not exists carbon_savings_user_created on public.carbon_savings (user_id, created_at);

create table if not exists public.daily_system_stats (
  user_id uuid not null,
  date date not null,
  device_name text not null,
  uptime_hours double precision not null default 0,
  total_memory_gb double precision not null default 0,
  used_memory_gb double precision not null default 0,
  top_apps jsonb not null default '[]'::jsonb,
  top_background jsonb not null default '[]'::jsonb,
  total_co2_grams double precision not null default 0,
  fast_startup_detected boolean not null default false,
  sleep_energy_wh double precision not null default 0,
  snapshot_time text not null default '',
  primary key (user_id, date, device_name)
);

alter table public.profiles enable row level security;
alter table public.carbon_savings enable row level security;
alter table public.daily_system_stats enable row level security;

-- Anonymous callers may ask but no policy lets them see or write a row.
grant select on public.profiles, public.carbon_savings, public.daily_system_stats to anon;
grant select, insert, update, delete
  on public.profiles, public.carbon_savings, public.daily_system_stats to authenticated;

drop policy if exists profiles_own_rows on public.profiles;
create policy profiles_own_rows on public.profiles
  for all to authenticated
  using (id = (select auth.uid()))
  with check (id = (select auth.uid()));

drop policy if exists carbon_savings_own_rows on public.carbon_savings;
create policy carbon_savings_own_rows on public.carbon_savings
  for all to authenticated
  using (user_id = (select auth.uid()))
  with check (user_id = (select auth.uid()));

drop policy if exists daily_system_stats_own_rows on public.daily_system_stats;
create policy daily_system_stats_own_rows on public.daily_system_stats
  for all to authenticated
  using (user_id = (select auth.uid()))
  with check (user_id = (select auth.uid()));
